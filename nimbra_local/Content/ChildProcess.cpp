/*
 * Starts programs with posix_spawn on pipes and, in Run, feeds and drains them until both output
 * pipes have ended. Spawn is the shared base: it redirects the child's descriptors 0 to 2 and
 * leaves the server's ends in a SpawnedChild, whose holder closes them and reaps the pid. Run does
 * both before it returns. The git paths are worked out once per process and kept.
 */
#include "nimbra_local/Content/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace nimbra {

namespace {

void closeFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

const std::string& ChildProcess::Git()
{
    // The search runs on the first call only, so a git installed later is not seen until the
    // server restarts.
    static const std::string path = [] {
        for (const char* candidate : {"/usr/bin/git", "/usr/local/bin/git", "/bin/git"}) {
            struct stat st;
            if (::stat(candidate, &st) == 0 && (st.st_mode & S_IXUSR)) {
                return std::string(candidate);
            }
        }
        return std::string();
    }();
    return path;
}

const std::string& ChildProcess::GitSearchPath()
{
    static const std::string path = [] {
        // For /usr/local/bin/git the result is "PATH=/usr/local/bin:/usr/bin:/bin". Without git
        // the folder is empty and the plain system path is used.
        const std::string& git = Git();
        const std::string folder = git.substr(0, git.rfind('/'));
        if (folder.empty() || folder == "/usr/bin" || folder == "/bin") {
            return std::string("PATH=/usr/bin:/bin");
        }
        return "PATH=" + folder + ":/usr/bin:/bin";
    }();
    return path;
}

bool ChildProcess::Spawn(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& inputFile,
                         SpawnedChild& child)
{
    // A child that exits before reading all its input must not end the server with SIGPIPE.
    static const bool ignoringPipe = [] {
        // Only the default action is replaced; a handler set elsewhere in the process stays.
        struct sigaction current;
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            std::signal(SIGPIPE, SIG_IGN);
        }
        return true;
    }();
    (void)ignoringPipe;
    child = SpawnedChild();
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    // The tests stop at the first failure, so pipes not yet made are still -1 and the loop closes
    // just the others. O_CLOEXEC keeps these ends out of children started by other threads, where
    // an inherited write end would hold back the end of the stream.
    if (program.empty() || (inputFile.empty() && ::pipe2(in, O_CLOEXEC) != 0) ||
        ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) {
            closeFd(*fd);
        }
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFile.empty()) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, inputFile.c_str(), O_RDONLY, 0);
    }
    // The copies made by dup2 do not carry close-on-exec, so the started program keeps them while
    // the original ends close.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    // The arrays only borrow the strings' memory, which outlives the spawn call. Both must end
    // with a null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends must be closed here: with out[1] still open in the server, reading out[0]
    // would never reach its end.
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(err[1]);
    if (rc != 0) {
        closeFd(in[1]);
        closeFd(out[0]);
        closeFd(err[0]);
        return false;
    }
    child.pid = pid;
    child.input = in[1];
    child.output = out[0];
    child.errors = err[0];
    return true;
}

ChildResult ChildProcess::Run(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& env, const std::string& input,
                              const std::string& inputFile)
{
    ChildResult result;
    SpawnedChild child;
    if (!Spawn(program, args, env, inputFile, child)) {
        return result;
    }
    result.started = true;
    const pid_t pid = child.pid;
    int in[2] = {-1, child.input};
    int out[2] = {child.output, -1};
    int err[2] = {child.errors, -1};

    // Write and read at once: a child that answers while it still reads must not block us both.
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    // With nothing to send, the child gets the end of its input straight away.
    if (input.empty() || !inputFile.empty()) {
        closeFd(in[1]);
    }
    char buf[65536];
    while (out[0] >= 0 || err[0] >= 0) {
        pollfd fds[3];
        int n = 0;
        // Slots shift as pipes close: once the output has ended, the errors sit in slot 0. An
        // index of -1 means the pipe is not polled this round.
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (out[0] >= 0) {
            outIndex = n;
            fds[n++] = {out[0], POLLIN, 0};
        }
        if (err[0] >= 0) {
            errIndex = n;
            fds[n++] = {err[0], POLLIN, 0};
        }
        if (in[1] >= 0) {
            inIndex = n;
            fds[n++] = {in[1], POLLOUT, 0};
        }
        if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (inIndex >= 0 && fds[inIndex].revents) {
            const ssize_t w = ::write(in[1], input.data() + written, input.size() - written);
            if (w > 0) {
                written += static_cast<size_t>(w);
            }
            // EAGAIN leaves the rest for a later round. Another error, such as EPIPE from a child
            // that stopped reading, ends the feeding, and so does the last byte, which lets the
            // child see the end of its input.
            if ((w < 0 && errno != EAGAIN) || written == input.size()) {
                closeFd(in[1]);
            }
        }
        for (auto [index, fd, text] : {std::make_tuple(outIndex, &out[0], &result.out),
                                       std::make_tuple(errIndex, &err[0], &result.err)}) {
            if (index >= 0 && fds[index].revents) {
                const ssize_t r = ::read(*fd, buf, sizeof buf);
                if (r > 0) {
                    text->append(buf, static_cast<size_t>(r));
                } else if (r == 0 || errno != EINTR) {
                    closeFd(*fd);
                }
            }
        }
    }
    // Closed before the wait: a child that shut its outputs but still reads then gets the end of
    // its input, instead of both sides waiting on each other.
    closeFd(in[1]);
    closeFd(out[0]);
    closeFd(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace nimbra
