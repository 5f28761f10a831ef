/*
 * Starts a program with its three standard streams on pipes, or standard output on a file, then
 * feeds and drains them from one poll loop until both outputs are closed or the time is up. Only
 * after that is the child waited for and its end turned into a status. The environment and the
 * command line are prepared before the spawn, and the pipe ends that belong to the child are
 * closed in this process right after it. TempDir gives a test a folder of its own and removes it.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace {

// Builds the child's NAME=value list: the defaults, overridden or extended by o.env, replace
// inherited entries of the same name, so no name from vars appears twice. unset_env is applied
// last and wins over both, even over the defaults TZ and LC_ALL.
std::vector<std::string> child_environment(const RunOptions& o)
{
    std::vector<std::pair<std::string, std::string>> vars = {{"TZ", "UTC"}, {"LC_ALL", "C"}};
    for (const auto& kv : o.env) {
        bool replaced = false;
        for (auto& v : vars)
            if (v.first == kv.first) v.second = kv.second, replaced = true;
        if (!replaced) vars.push_back(kv);
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const auto& v : vars) drop |= (v.first == key);
        for (const auto& u : o.unset_env) drop |= (u == key);
        if (key == "LANG" || key.rfind("LC_", 0) == 0) drop = true;  // only what the test sets
        if (!drop) env.push_back(entry);
    }
    for (const auto& v : vars) {
        bool unset = false;
        for (const auto& u : o.unset_env) unset |= (u == v.first);
        if (!unset) env.push_back(v.first + "=" + v.second);
    }
    return env;
}

#ifdef PROGRAM_EMULATOR
// The ELF header's class, byte order and machine, or empty for a file that
// is no ELF program.
std::string elf_machine(const char* path)
{
    unsigned char header[20] = {};
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    ssize_t got = read(fd, header, sizeof header);
    close(fd);
    // The literal is in two parts because the E of ELF would otherwise be read as another hex
    // digit of \x7f. A file shorter than the header bytes needed here counts as no ELF program.
    if (got != ssize_t(sizeof header) || memcmp(header, "\x7f" "ELF", 4) != 0) return "";
    // Built from a list of four chars, not from a C string, since any of these bytes can be 0.
    return std::string{char(header[4]), char(header[5]), char(header[18]), char(header[19])};
}

// A program of the machine these tests were built for runs under its
// emulator, as the tests do (their own file tells the machine); the host's
// programs (cmake, the shell, gzip...) run as they are.
std::vector<std::string> command_words(const std::string& program)
{
    static const std::string own_machine = elf_machine("/proc/self/exe");
    std::vector<std::string> words;
    if (!own_machine.empty() && elf_machine(program.c_str()) == own_machine) {
        std::string emulator = PROGRAM_EMULATOR;
        for (size_t at = 0; at < emulator.size();) {
            size_t space = emulator.find(' ', at);
            if (space == std::string::npos) space = emulator.size();
            // Several spaces in a row give no empty words.
            if (space > at) words.push_back(emulator.substr(at, space - at));
            at = space + 1;
        }
    }
    words.push_back(program);
    return words;
}
#else
std::vector<std::string> command_words(const std::string& program) { return {program}; }
#endif

}  // namespace

bool executable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& o)
{
    RunResult r;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) return r;

    int stdout_fd = -1;
    if (!o.stdout_file.empty()) {
        stdout_fd = open(o.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (stdout_fd < 0) {
            for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
            return r;
        }
    }

    std::vector<std::string> env = child_environment(o);
    std::vector<std::string> command = command_words(program);
    // These arrays hold pointers into command, args and env, so those must stay alive and
    // unchanged until posix_spawn returns. The null pointer at the end of each tells the child's
    // side where the list stops.
    std::vector<char*> argv, envp;
    for (auto& word : command) argv.push_back(word.data());
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // posix_spawn rather than fork: a sanitizer build of the test process
    // maps so much memory that copying its page tables for every run costs
    // more than the run itself.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry O_CLOEXEC, while the original descriptors do. The child
    // therefore keeps its three streams and none of the pipe ends, which would otherwise hold a
    // pipe open and hide its end.
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, stdout_fd >= 0 ? stdout_fd : out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (!o.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, o.cwd.c_str());
    // This process ignores SIGPIPE (below), and an ignored signal would be
    // inherited: the child gets the default, so a closed reader ends it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first word must be a path to the program.
    int spawned = posix_spawn(&pid, command[0].c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (stdout_fd >= 0) close(stdout_fd);
    if (spawned != 0) {
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        r.status = 127;  // as a child that could not start the program
        return r;
    }
    // While this process held the write ends, reading the outputs would not reach their end even
    // after the child had gone.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Without this, writing to a child that has closed its input would kill the test process; now
    // write fails and the loop closes the pipe. The setting stays for the rest of the process.
    signal(SIGPIPE, SIG_IGN);

    size_t written = 0;
    int in_fd = in_pipe[1];
    if (o.input.empty()) close(in_fd), in_fd = -1;
    // Nothing in the loop may block on one pipe: a child stuck on a full output pipe would not
    // read its input, and both sides would wait for each other.
    fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
    fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
    if (in_fd >= 0) fcntl(in_fd, F_SETFL, O_NONBLOCK);

    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(int64_t(o.timeout_seconds * 1000));
    int open_outputs = 2;
    int fds[2] = {out_pipe[0], err_pipe[0]};
    std::string* sinks[2] = {&r.out, &r.err};
    // With a file as standard output nothing comes through the pipe, and a limit of 0 means the
    // reader leaves at once. Either way just standard error is left to wait for.
    if (stdout_fd >= 0 || o.stdout_read_limit == 0) close(fds[0]), fds[0] = -1, open_outputs--;
    while (open_outputs > 0) {
        pollfd p[3];
        int n = 0;
        for (int i = 0; i < 2; i++)
            if (fds[i] >= 0) p[n++] = {fds[i], POLLIN, 0};
        if (in_fd >= 0) p[n++] = {in_fd, POLLOUT, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            r.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // An interrupted poll is tried again, with the time left worked out anew, so signals do
        // not extend the deadline.
        if (poll(p, nfds_t(n), int(left)) < 0) continue;
        for (int k = 0; k < n; k++) {
            // Not only POLLIN or POLLOUT counts: a hang-up or error is also handled by trying the
            // read or write, whose result then closes the descriptor.
            if (!p[k].revents) continue;
            if (p[k].fd == in_fd) {
                ssize_t w = write(in_fd, o.input.data() + written, o.input.size() - written);
                if (w > 0) written += size_t(w);
                if (w < 0 || written == o.input.size()) close(in_fd), in_fd = -1;
                continue;
            }
            for (int i = 0; i < 2; i++) {
                if (p[k].fd != fds[i]) continue;
                char buf[65536];
                size_t want = sizeof buf;
                // want does not reach 0 here, because standard output is closed as soon as the
                // limit is met; a read of 0 bytes would look like the end of the stream.
                if (i == 0 && o.stdout_read_limit > 0)
                    want = std::min(want, size_t(o.stdout_read_limit) - r.out.size());
                ssize_t got = read(fds[i], buf, want);
                if (got > 0) sinks[i]->append(buf, size_t(got));
                else if (got == 0 || (errno != EAGAIN && errno != EINTR)) close(fds[i]), fds[i] = -1, open_outputs--;
                if (i == 0 && fds[0] >= 0 && o.stdout_read_limit > 0 && r.out.size() >= size_t(o.stdout_read_limit))
                    close(fds[0]), fds[0] = -1, open_outputs--;
            }
        }
    }
    for (int fd : fds)
        if (fd >= 0) close(fd);
    if (in_fd >= 0) close(in_fd);
    int ws = 0;
    waitpid(pid, &ws, 0);
    // A child killed by the timeout ends by SIGKILL, signal 9, and so reports 137 with timed_out
    // set.
    if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
    else if (WIFSIGNALED(ws)) r.status = 128 + WTERMSIG(ws);
    return r;
}

TempDir::TempDir()
{
    // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a
    // writable string. On failure path is empty, and the destructor then removes nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / "ovrel-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path = made ? made : "";
}

TempDir::~TempDir()
{
    if (path.empty()) return;
    // The error code keeps the destructor from throwing. Each folder gets its permissions before
    // increment steps into it, since it could not be listed without them.
    std::error_code ec;
    // Read-only extracted files and folders must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}
