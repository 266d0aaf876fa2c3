#pragma once
// The ATA hard disk behind the speed chip: its task file, command set and identify block, PIO and DMA data
// paths into the chip's FIFO, and the raw host image it keeps its sectors in, written by a writer thread
// that drains an ordered queue.

#include "common/Types.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Task-file register offsets inside the 0x10000000 window.
inline constexpr u32 ATA_R_DATA = 0x40, ATA_R_ERROR = 0x42, ATA_R_NSECTOR = 0x44, ATA_R_SECTOR = 0x46,
                     ATA_R_LCYL = 0x48, ATA_R_HCYL = 0x4A, ATA_R_SELECT = 0x4C, ATA_R_STATUS = 0x4E,
                     ATA_R_ALT_STATUS = 0x5C;
inline constexpr u32 ATA_R_FEATURE = ATA_R_ERROR, ATA_R_CMD = ATA_R_STATUS, ATA_R_CONTROL = ATA_R_ALT_STATUS;

inline constexpr u8 ATA_STAT_BUSY = 0x80, ATA_STAT_READY = 0x40, ATA_STAT_FAULT = 0x20, ATA_STAT_SEEK = 0x10,
                    ATA_STAT_DRQ = 0x08, ATA_STAT_CORR = 0x04, ATA_STAT_IDX = 0x02, ATA_STAT_ERR = 0x01;
inline constexpr u8 ATA_ERR_ABORT = 0x04, ATA_ERR_ID = 0x10, ATA_ERR_VERIFY = 0x02;

class ATA {
public:
    ATA();
    ~ATA();
    ATA(const ATA&) = delete;
    ATA& operator=(const ATA&) = delete;

    // The image and its writer; 0 or -1.
    int OpenImage(const std::string& path);
    void CloseImage();
    bool ImageOpen() const { return image != nullptr; }

    u16 Read(u32 address, int width);
    void Write(u32 address, u16 value, int width);
    void HardReset();
    void Async(int cycles);

    int DmaReadToFifo(u8* dest, int length);
    int DmaWriteFromFifo(const u8* src, int length);

    bool dmaReady = false;
    bool lba48Supported = false;
    u64 imageSize = 0;
    u8 identifyData[512] = {};
    u8 sceIdentify[512] = {};

private:
    struct WriteEntry {
        std::vector<u8> data;
        u64 lba;
    };

    // Common steps of the commands.
    void RaiseATAInterrupt();
    bool BeginCommand();
    void EndCommandNoData();
    void AbortCommand();
    void BeginReset();
    void EndReset(bool signal);
    void LoadSectorCount(bool isLBA48);
    s64 TaskFileLBA();
    void SetTaskFileLBA(s64 lba);
    bool RangeCheck(int& count);
    bool StartLbaValid();
    bool CheckTransferRange();
    void MarkTransferEndError();
    void FailStartLba(bool dma);
    void SetDsc(bool on);

    u16 ReadStatus(bool alternate);
    u16 ReadPioWord(int width);
    void WriteSelect(u8 value);
    void WriteControl(u16 value);
    void WriteCommand(u16 value);
    void ExecuteCommand();

    void PioRead(int perInterrupt, bool ext);
    void PioReadFirstBlock();
    void PioReadNextBlock();
    void PioFillBlock();
    bool StartDma(bool ext, const char* trace);
    void DmaRead(bool ext);
    void DmaReadReady();
    void DmaWrite(bool ext);
    void ReadVerify(bool ext);
    void Recalibrate();
    void Seek();
    void InitDevParameters();
    void SetMultipleMode();
    void IdleImmediate();
    void Idle();
    void FlushCache();
    void IdentifyDevice();
    void SetFeatures();
    void Smart();
    void SmartSelfTest();
    void Sce();
    void UnknownCommand();
    void StartPioBlock(const u8* block);

public:
    void BuildIdentifyData(u64 sectors);

private:
    // The image and its queue.
    void LoadSceIdentify(const std::string& path);
    bool ReadSectorsNow();
    void QueueWrittenSectors();
    bool WriteQueueEmpty();
    void DrainForRead();
    void WriterLoop();
    bool WriteOneEntry();
    bool WriteSectors(const WriteEntry& entry);
    bool WritePlain(const u8* data, u64 pos, u64 length);
    void SparseCheck();
    bool SparseZero(u64 pos, u64 length);
    bool SparseLoadCache();
    void SparseOff();
    void ImageFailed(const char* what);

    int nsector = 0;
    int pioMode = 4, mdmaMode = 2, udmaMode = -1;
    u8 curHeads = 16, curSectors = 63;
    u16 curCylinders = 0;
    u8 curMultipleSectorsSetting = 128;
    bool lba48 = false;
    bool smartEnabled = true, securityEnabled = false, writeCacheEnabled = true, hpaEnabled = false;
    bool smartAutosave = true;
    u16 command = 0;
    bool controlEnableIRQ = false, controlHOB = false;
    u8 error = 0, select = 0, status = 0;
    u8 feature = 0, featureHOB = 0, sector = 0, sectorHOB = 0, lcyl = 0, lcylHOB = 0, hcyl = 0, hcylHOB = 0;
    u8 nsectorReg = 0, nsectorRegHOB = 0;
    s8 statusSeekOverride = 0;
    bool pendingInterrupt = false;
    bool awaitFlush = false;
    int rdTransferred = 0, wrTransferred = 0;
    u8 pioBuffer[512] = {};
    int pioPtr = 0, pioEnd = 0;
    void (ATA::*pioEndOfBlock)() = nullptr;
    int sectorsPerInterrupt = 1;
    u8 smartSelfTestCount = 0;

    std::FILE* image = nullptr;
    std::string imagePath;
    std::vector<u8> readBuffer;
    std::vector<u8> writeBuffer;
    u64 writeLBA = 0;

    // Sparse zero blocks: the writer alone touches these while the image is open.
    bool sparse = false;
    u64 sparseBlockSize = 4096;
    u64 sparseBlockStart = 0;
    std::vector<u8> sparseCache;
    bool sparseCacheValid = false;

    // The writer and its queue: entries in order under ioLock, written outside it.
    std::deque<WriteEntry> writeQueue;
    size_t writesInFlight = 0; // popped, not yet on disk
    std::thread writerThread;
    bool writerActive = false;
    std::mutex ioLock;
    std::condition_variable requestCondition, idleCondition;
    bool writeRequested = false;
    bool closeRequested = false;
    // A host write failed on the writer; the IOP thread reports it and switches the disk off.
    std::atomic<bool> writeFailed{false};
};

// The one disk, created and destroyed with the device.
extern ATA* dev9Ata;
// Makes the disk and hands its registers and FIFO paths to the speed chip; DestroyAta undoes it.
void CreateAta();
void DestroyAta();
