#pragma once
// Real games for the game list's tests: a MIPS executable of the cross compiler, a disc image made by
// genisoimage whose SYSTEM.CNF boots it under a chosen name, and a loopback HTTP server of Python's own
// serving a folder (paths under /empty/ answer 200 with no body; paths under /hold/ are served once a file
// named "release" exists in the folder).
#include "common/EmuFolders.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace game_list_test {

// The game list's folders inside a test's own folder.
inline void use_game_folders(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "inis");
    std::filesystem::create_directories(dir / "cache");
    EmuFolders::Settings = (dir / "inis").string();
    EmuFolders::Cache = (dir / "cache").string();
    EmuFolders::Covers = (dir / "covers").string();
}

inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Empty when the cross compiler is missing.
inline std::string make_elf(const std::filesystem::path& dir, const std::string& name) {
    const std::string src = (dir / "prog.c").string(), out = (dir / name).string();
    std::ofstream(src) << "void _start(void) { for (;;) {} }\n";
    if (!run("mipsel-linux-gnu-gcc -nostdlib -static -O1 -o " + out + " " + src)) return {};
    return out;
}

// Empty when genisoimage or the cross compiler is missing.
inline std::string make_disc(const std::filesystem::path& dir, const std::string& name, const std::string& boot_key,
                             const std::string& boot_file) {
    const std::filesystem::path root = dir / ("root_" + name);
    std::filesystem::create_directories(root);
    std::ofstream(root / "SYSTEM.CNF") << boot_key << " = cdrom0:\\" << boot_file << ";1\r\nVER = 1.00\r\nVMODE = NTSC\r\n";
    const std::string elf = make_elf(dir, "boot.elf");
    if (elf.empty()) return {};
    std::filesystem::copy_file(elf, root / boot_file, std::filesystem::copy_options::overwrite_existing);
    const std::string iso = (dir / name).string();
    if (!run("genisoimage -quiet -iso-level 1 -o " + iso + " " + root.string())) return {};
    return iso;
}

class HttpServer {
public:
    explicit HttpServer(const std::filesystem::path& root) {
        int pipefd[2];
        if (pipe(pipefd) != 0) return;
        const pid_t test = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // A crashed test never stops its server, which would hold the test's output open.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != test) _exit(127);
            dup2(pipefd[1], 1);
            close(pipefd[0]);
            const std::string script =
                "import http.server,socketserver,sys,os,time\n"
                "os.chdir(sys.argv[1])\n"
                "class H(http.server.SimpleHTTPRequestHandler):\n"
                "    def log_message(self,*a): pass\n"
                "    def do_GET(self):\n"
                "        if self.path.startswith('/empty/'):\n"
                "            self.send_response(200); self.send_header('Content-Type','image/png'); self.end_headers(); return\n"
                "        if self.path.startswith('/hold/'):\n"
                "            while not os.path.exists('release'): time.sleep(0.01)\n"
                "            self.path = self.path[5:]\n"
                "        return super().do_GET()\n"
                "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),H)\n"
                "print(s.server_address[1],flush=True)\n"
                "s.serve_forever()\n";
            execlp("python3", "python3", "-c", script.c_str(), root.c_str(), nullptr);
            _exit(127);
        }
        close(pipefd[1]);
        FILE* in = fdopen(pipefd[0], "r");
        if (in && fscanf(in, "%d", &port_) != 1) port_ = 0;
        if (in) fclose(in);
    }
    ~HttpServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace game_list_test
