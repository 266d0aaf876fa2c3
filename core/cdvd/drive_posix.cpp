// The host's optical drives through the kernel's CD-ROM requests: the drive list from its CD-ROM
// information, the TOC, the DVD physical structure, the device size, the sub-channel, the drive status,
// the speed, and READ CD through SG_IO for raw sectors.
#include "core/cdvd/OpticalDrive.h"

#include "common/Console.h"
#include "common/Error.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

// m_fd belongs to this object from OpenDevice until the destructor or the next OpenDevice closes
// it. m_sectors doubles as the mark that a layout is known: the media type cannot serve, since its
// reset value 0 is also kMediaDvdSingle.
class PosixOpticalDrive final : public OpticalDrive {
public:
    explicit PosixOpticalDrive(std::string path) : m_path(std::move(path)) {}
    ~PosixOpticalDrive() override {
        if (m_fd < 0) return;
        // Back to the drive's highest speed for whoever uses it next.
        if (ioctl(m_fd, CDROM_SELECT_SPEED, 0) != 0) std::printf(" * CDVD: setSpindleSpeed failed!\n");
        close(m_fd);
    }

    // Can be called again on an open drive, as IsDiscReady does to read a new disc's layout; the
    // old descriptor is closed first so that it does not leak.
    bool OpenDevice(Error* error) override {
        if (m_fd >= 0) close(m_fd);
        // O_NONBLOCK lets the open succeed with no disc in the drive, so the drive can be polled
        // for one later.
        m_fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) {
            Error::SetErrno(error, errno);
            return false;
        }
        // The TOC is asked for only when the DVD structure cannot be read. With neither, the open
        // still succeeds and m_sectors tells IsDiscReady that there is no layout yet.
        if (!QueryDvdLayout() && !QueryCdToc()) return true;
        // The request takes a multiple of the medium's base speed: 24 x 150 KB/s is 3600, 4 x 1385
        // KB/s is 5540. A refusal is printed but does not fail the open.
        const int speed = m_mediaType == kMediaCd ? 24 : 4; // 3600 KB/s of CD, 5540 KB/s of DVD
        if (ioctl(m_fd, CDROM_SELECT_SPEED, speed) == 0)
            std::printf(" * CDVD: setSpindleSpeed success (%uKB/s)\n", m_mediaType == kMediaCd ? 3600u : 5540u);
        else
            std::printf(" * CDVD: setSpindleSpeed failed!\n");
        return true;
    }

    // dst must hold count * 2048 bytes. LSN 16 is read at byte 32768 of the device.
    bool ReadUserSectors(u32 lsn, u32 count, u8* dst) override {
        std::lock_guard lock(m_readLock);
        // Widened before multiplying, here and for the offset: from LSN 2097152 on, the byte
        // offset is 4 GiB or more and would wrap in 32 bits.
        const size_t bytes = size_t(count) * 2048;
        const ssize_t got = pread(m_fd, dst, bytes, off_t(lsn) * 2048);
        if (got < 0) {
            LogFmt(LogLevel::Error, kLogErrorColour, " * CDVD ReadFile failed: sectors {}-{}: error {}", lsn,
                   lsn + count - 1, errno);
            return false;
        }
        // A short read, as at the end of the medium, counts as a failure, though dst may already
        // hold part of the data.
        if (size_t(got) != bytes) {
            LogFmt(LogLevel::Error, kLogErrorColour, " * CDVD ReadFile: sectors {}-{}: {} bytes read, {} bytes expected",
                   lsn, lsn + count - 1, got, bytes);
            return false;
        }
        return true;
    }

    // Sends one command per sector, 2352 bytes each, so dst must hold count * 2352 bytes. When a
    // later sector fails, the earlier ones have already been written to dst.
    bool ReadRawSectors(u32 lsn, u32 count, u8* dst) override {
        for (u32 i = 0; i < count; i++) {
            const u32 sector = lsn + i;
            // The sector number goes into bytes 2 to 5, highest byte first: sector 0x00012345 is
            // stored as 00 01 23 45.
            u8 cdb[12] = {0xBE, 0, u8(sector >> 24), u8(sector >> 16), u8(sector >> 8), u8(sector), 0, 0, 1, 0xF8, 0, 0};
            u8 sense[20] = {};
            sg_io_hdr_t io{};
            io.interface_id = 'S';
            io.dxfer_direction = SG_DXFER_FROM_DEV;
            io.cmd_len = sizeof cdb;
            io.cmdp = cdb;
            io.dxferp = dst + size_t(i) * 2352;
            io.dxfer_len = 2352;
            io.sbp = sense;
            io.mx_sb_len = sizeof sense;
            // In milliseconds: a sector that gives no answer is given up after five seconds.
            io.timeout = 5000;
            // The ioctl can succeed while the drive reports an error or sends less than asked, so
            // the SCSI status and the count of bytes not transferred are checked too.
            if (ioctl(m_fd, SG_IO, &io) != 0 || io.status != 0 || io.resid != 0) {
                std::printf(" * CDVD: SPTI failed reading sector %u; SENSE %u -", sector, unsigned(io.sb_len_wr));
                for (u8 b : sense) std::printf(" %02X", b);
                std::printf("\n");
                return false;
            }
        }
        return true;
    }

    // Fills in the fields assigned below and no others; on failure subq is left as it was.
    bool ReadCurrentSubQ(CdvdSubQ* subq) override {
        cdrom_subchnl sub{};
        sub.cdsc_format = CDROM_MSF;
        if (ioctl(m_fd, CDROMSUBCHNL, &sub) != 0) {
            LogError("SUB CHANNEL READ ERROR: %d\n", errno);
            return false;
        }
        subq->ctrl_adr = u8((subq->ctrl_adr & 0x0F) | (sub.cdsc_adr << 4));
        subq->trackNum = sub.cdsc_trk;
        subq->trackIndex = sub.cdsc_ind;
        return true;
    }

    bool IsDiscReady() override {
        if (m_fd < 0) return false;
        // Without a readable disc the layout is forgotten, so the next disc is queried afresh
        // instead of being served with the old one's size.
        if (ioctl(m_fd, CDROM_DRIVE_STATUS, CDSL_CURRENT) != CDS_DISC_OK) {
            m_mediaType = 0;
            m_sectors = 0;
            m_layerBreak = 0;
            return false;
        }
        if (m_sectors) return true;
        // The result is taken from m_sectors, which stays 0 if the open or both layout queries
        // fail.
        OpenDevice(nullptr);
        return m_sectors != 0;
    }

private:
    // The kernel stores the answer in the array slot of the layer asked for, hence the same index
    // for the request and the result. errno is left for the caller to examine.
    bool ReadPhysical(int layer, dvd_layer* out) {
        dvd_struct s{};
        s.type = DVD_STRUCT_PHYSICAL;
        s.physical.layer_num = u8(layer);
        if (ioctl(m_fd, DVD_READ_STRUCT, &s) != 0) return false;
        *out = s.physical.layer[layer];
        return true;
    }

    bool QueryDvdLayout() {
        dvd_layer l0{};
        if (!ReadPhysical(0, &l0)) {
            // No medium and an I/O error pass without a warning; the caller goes on to try the
            // disc as a CD.
            if (errno == EINVAL || errno == ENOTTY) LogWarning("IOCTL_DVD_READ_STRUCTURE not supported");
            else if (errno != ENOMEDIUM && errno != EIO) LogWarning("IOCTL Unknown Error %d", errno);
            return false;
        }
        // nlayers is one less than the number of layers. The end sector is inclusive, hence the +
        // 1: 0x30000 to 0x30FFF is 4096 sectors.
        if (l0.nlayers == 0) {
            m_mediaType = kMediaDvdSingle;
            m_layerBreak = 0;
            m_sectors = l0.end_sector - l0.start_sector + 1;
        } else if (l0.track_path) {
            // On an opposite track path layer 1 starts at the 24-bit complement of layer 0's last
            // sector, and the sum relies on 32-bit wrap-around. With start 0x30000, layer 0 end
            // 0x300FF and end 0xFCFFFF, layer 1 starts at 0xFCFF00: 255 + 254 (the wrapped sum) +
            // 3 gives 512, two layers of 256.
            m_mediaType = kMediaDvdOpposite;
            m_layerBreak = l0.end_sector_l0 - l0.start_sector;
            m_sectors = (l0.end_sector_l0 - l0.start_sector) + l0.end_sector + (l0.end_sector_l0 | 0xFF000000u) + 3;
        } else {
            // Each layer of a parallel disc has its own inclusive range, hence the + 2. Layer 1 is
            // read before any member is changed, so a failure here leaves the old layout
            // untouched.
            dvd_layer l1{};
            if (!ReadPhysical(1, &l1)) return false;
            m_mediaType = kMediaDvdParallel;
            m_layerBreak = l0.end_sector - l0.start_sector;
            m_sectors = (l0.end_sector - l0.start_sector) + (l1.end_sector - l1.start_sector) + 2;
        }
        return true;
    }

    // A track whose entry cannot be read is left out of the list. The size comes from the block
    // device in bytes, not from the TOC, and m_sectors is set only once that has been obtained.
    bool QueryCdToc() {
        cdrom_tochdr header{};
        if (ioctl(m_fd, CDROMREADTOCHDR, &header) != 0) return false;
        m_tracks.clear();
        for (int track = header.cdth_trk0; track <= header.cdth_trk1; track++) {
            cdrom_tocentry entry{};
            entry.cdte_track = u8(track);
            entry.cdte_format = CDROM_LBA;
            if (ioctl(m_fd, CDROMREADTOCENTRY, &entry) != 0) continue;
            m_tracks.push_back({u32(entry.cdte_addr.lba), u8(track), u8((entry.cdte_ctrl << 4) | entry.cdte_adr)});
        }
        u64 length = 0;
        if (ioctl(m_fd, BLKGETSIZE64, &length) != 0) return false;
        m_sectors = u32(length / 2048);
        m_mediaType = kMediaCd;
        return true;
    }

    std::string m_path;
    int m_fd = -1;
    std::mutex m_readLock;
};

} // namespace

// A line "drive name: sr1 sr0" gives /dev/sr1 and /dev/sr0, in that order; 11 is the length of the
// label. If the information file cannot be opened, the list is empty.
std::vector<std::string> ListOpticalDrives() {
    // The kernel's CD-ROM information names every drive on its "drive name:" line.
    std::vector<std::string> drives;
    std::ifstream info("/proc/sys/dev/cdrom/info");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("drive name:", 0) != 0) continue;
        std::istringstream names(line.substr(11));
        std::string name;
        while (names >> name) drives.push_back("/dev/" + name);
    }
    return drives;
}

// The drive is not opened here: the caller has to call OpenDevice before reading.
std::unique_ptr<OpticalDrive> MakeHostOpticalDrive(const std::string& path) {
    return std::make_unique<PosixOpticalDrive>(path);
}
