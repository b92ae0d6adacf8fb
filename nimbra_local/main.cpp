// nimbra-local: the local stand-in of the collaboration service. See README.md.

#include "nimbra_local/Content/GitModelContent.h"
#include "nimbra_local/Content/ScenarioPackages.h"
#include "nimbra_local/Http/CallerIdentity.h"
#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Http/FaultSwitches.h"
#include "nimbra_local/Http/OAuthVerifier.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Locks/ModelLocks.h"
#include "nimbra_local/NimbraServer.h"
#include "nimbra_local/Objects/FolderObjectStore.h"
#include "nimbra_local/Routes/UnfinishedModelExpiry.h"
#include "nimbra_local/ServerOptions.h"
#include "nimbra_local/Store/FixtureLoader.h"
#include "nimbra_local/Store/SqliteStore.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string programDir()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// Written whole under a temporary name and renamed, so a reader never sees half a file.
void writeFile(const fs::path& path, const std::string& text, mode_t mode)
{
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw std::runtime_error("cannot write " + temporary.string());
        }
        out << text;
    }
    ::chmod(temporary.c_str(), mode);
    fs::rename(temporary, path);
}

int run(const nimbra::ServerOptions& options, const sigset_t& stopSignals)
{
    const fs::path state(options.stateDir);
    fs::create_directories(state);
    ::chmod(state.c_str(), 0700);
    const fs::path database = state / "nimbra.sqlite";
    const fs::path packagesDir = state / "scenarios";
    const fs::path repositoriesDir = state / "git";
    if (options.reset) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(database.string() + suffix);
        }
        fs::remove_all(packagesDir);
        fs::remove_all(state / "objects");
        fs::remove_all(state / "objects.tmp");
        fs::remove_all(repositoriesDir);
    }
    fs::remove(options.portFile);

    nimbra::SqliteStore store(database.string());
    if (!options.fixture.empty()) {
        nimbra::FixtureLoader::Load(options.fixture, store);
    }
    // Every model created here gets a git repository under the state folder; its texture objects
    // go with it.
    nimbra::FolderObjectStore objects(state / "objects");
    nimbra::GitModelContent content(repositoriesDir.string(), &objects);
    nimbra::ScenarioPackages packages(packagesDir.string());
    nimbra::FaultSwitches faults;
    nimbra::OAuthVerifier verifier(store);
    nimbra::CallerIdentity identity(store, verifier);
    nimbra::ServiceContext context{
        store, content, packages, faults, identity, nimbra::RandomHex(16), options.sessionLifetime};
    context.objects = &objects;
    context.spoolFolder = (state / "incoming").string();
    // Bodies of requests that a stop cut short.
    fs::remove_all(context.spoolFolder);
    nimbra::ModelLocks locks;
    context.locks = &locks;
    const nimbra::UnfinishedModelExpiry expiry(store, content, locks, options.unfinishedExpiry);

    nimbra::NimbraServer server(options, context);
    const int port = server.Bind();
    writeFile(state / "admin-token", context.adminToken + "\n", 0600);
    writeFile(options.portFile, std::to_string(port) + "\n", 0644);
    std::cout << "nimbra-local: listening on https://127.0.0.1:" << port << " (state " << state.string()
              << ")\n"
              << "nimbra-local: admin token " << context.adminToken << std::endl;

    std::thread stopper([&server, &stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
    });
    server.Run();
    // Run also returns when serving fails; wake the stopper so it can be joined.
    ::kill(::getpid(), SIGTERM);
    stopper.join();
    fs::remove(options.portFile);
    std::cout << "nimbra-local: stopped" << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A client that goes away mid-answer must not end the service.
    ::signal(SIGPIPE, SIG_IGN);
    // Stop signals are taken by one thread with sigwait; every thread made later inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    nimbra::ServerOptions options;
    std::string error;
    if (!nimbra::ServerOptions::Parse(std::vector<std::string>(argv + 1, argv + argc), programDir(), options,
                                      error)) {
        std::cerr << "nimbra-local: " << error << '\n' << nimbra::ServerOptions::Usage();
        return 2;
    }
    if (options.help) {
        std::cout << nimbra::ServerOptions::Usage();
        return 0;
    }
    try {
        return run(options, stopSignals);
    } catch (const std::exception& e) {
        std::cerr << "nimbra-local: " << e.what() << '\n';
        return 1;
    }
}
