// The updater: asks the code host for the release tag's commit, and on request downloads
// the release image with its signature, checks it, and replaces the running program.
// The network work runs on one worker thread at a time that reports through `state`.
#include "app/capture.h"
#include "app/dist/config.h"
#include "app/dist/internal.h"
#include "app/dist/dist.h"

#include <sodium.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

static std::string update_url(const char *host, const char *tail) {
    if (!host[0] || !VTR2_UPDATE_REPO[0]) return "";
    return std::string("https://") + host + tail;
}

std::string update_build_id = VTR2_BUILD_ID;
// Both follow the release channel's tag; this build's own version (update_version) is
// what a downloaded image must be newer than.
std::string update_tag_url =
    update_url(VTR2_UPDATE_HOST, "/repos/" VTR2_UPDATE_REPO "/git/ref/tags/" VTR2_UPDATE_CHANNEL);
std::string update_image_url = update_url(
    VTR2_UPDATE_DOWNLOAD_HOST[0] ? VTR2_UPDATE_DOWNLOAD_HOST : VTR2_UPDATE_HOST,
    "/" VTR2_UPDATE_REPO "/releases/download/" VTR2_UPDATE_CHANNEL "/" VTR2_UPDATE_ASSET);
std::string update_pubkey = VTR2_UPDATE_PUBKEY;
std::string update_cacert;
std::string update_image;
std::string update_version = VTR2_RELEASE_VERSION;

const char *update_release() { return update_version.c_str(); }
u64 update_max_image = u64{512} << 20;

// The tag reference is a small JSON object; only its start is read.
static constexpr u64 TAG_MAX = 1 << 16;

static std::atomic<int> update_st{UPDATE_IDLE};
static std::thread update_worker; // made before any exit handler, so joined before it dies
static std::mutex update_mu;      // the running curl and the stop request
static pid_t update_child;
static bool update_stopping;
static std::atomic<double> update_retry_at{0};
static int update_failures;
static std::string update_dir; // private folder of the last download

static double update_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int update_state() { return update_st.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------------------
// Fetching

// A private folder for one worker's files.
static std::string update_private_dir() {
    const char *t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && t[0] == '/' ? t : "/tmp") + "/corvane-XXXXXX";
    return mkdtemp(tmpl.data()) ? tmpl : "";
}

// curl with an argument vector, HTTPS only (redirects too), silent; its output is
// written to out (a new file) here, so a body larger than cap is stopped before more
// is written, and the part written is removed. why says what failed.
static bool update_fetch(const std::string &url, const std::string &out, u64 cap,
                         std::string *why = nullptr) {
    auto fail = [&](const char *what) {
        if (why) *why = what;
        return false;
    };
    if (url.compare(0, 8, "https://")) return fail("the address is not HTTPS");
    std::vector<const char *> argv = {"/usr/bin/curl",
                                      "--fail",
                                      "--silent",
                                      "--show-error",
                                      "--location",
                                      "--proto",
                                      "=https",
                                      "--proto-redir",
                                      "=https",
                                      "--max-redirs",
                                      "10",
                                      "--connect-timeout",
                                      "10",
                                      "--max-time",
                                      "300"};
    if (!update_cacert.empty()) {
        argv.push_back("--cacert");
        argv.push_back(update_cacert.c_str());
    }
    argv.push_back(url.c_str());
    argv.push_back(nullptr);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail("the download cannot be stored");
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) {
        close(fd);
        unlink(out.c_str());
        return fail("the download failed");
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc;
    {
        std::lock_guard<std::mutex> lock(update_mu);
        rc = update_stopping
                 ? -1
                 : posix_spawn(&pid, argv[0], &fa, nullptr, (char *const *)argv.data(), environ);
        if (rc == 0) update_child = pid;
    }
    posix_spawn_file_actions_destroy(&fa);
    close(pipefd[1]);
    bool written = true, too_big = false;
    if (rc == 0) {
        std::vector<u8> chunk(1 << 16);
        u64 total = 0;
        for (;;) {
            ssize_t k = read(pipefd[0], chunk.data(), chunk.size());
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) break;
            total += static_cast<u64>(k);
            if (total > cap) {
                too_big = true;
                break;
            }
            for (ssize_t at = 0; at < k;) {
                ssize_t w = write(fd, chunk.data() + at, static_cast<size_t>(k - at));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    written = false;
                    break;
                }
                at += w;
            }
            if (!written) break;
        }
        if (too_big || !written) kill(pid, SIGTERM);
    }
    close(pipefd[0]);
    bool ok = rc == 0 && written && !too_big;
    if (rc == 0) {
        int status = 0;
        pid_t got;
        while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> lock(update_mu);
        update_child = 0;
        // A child whose status could not be collected did not succeed.
        ok = ok && got == pid && !update_stopping && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (close(fd) != 0) ok = false;
    if (!ok) {
        unlink(out.c_str());
        return fail(too_big    ? "the download is larger than a release can be"
                    : !written ? "the download could not be stored"
                               : "the download failed");
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Check

int update_parse_tag(const char *json, const char *build_id) {
    const char *key = std::strstr(json, "\"sha\"");
    const char *quote = key ? std::strchr(key + 5, '"') : nullptr;
    // The value itself must hold 40 characters: the text after a short value's closing
    // quote is not part of it.
    if (!quote || strnlen(quote + 1, 40) < 40 || std::memchr(quote + 1, '"', 40))
        return UPDATE_IDLE;
    return std::strncmp(quote + 1, build_id, 40) ? UPDATE_AVAILABLE : UPDATE_CURRENT;
}

static void update_check() {
    char buf[4096] = {};
    std::string dir = update_private_dir();
    if (!dir.empty()) {
        std::string tmp = dir + "/corvane-tag.json";
        if (update_fetch(update_tag_url, tmp, TAG_MAX)) {
            if (FILE *f = std::fopen(tmp.c_str(), "rb")) {
                size_t n = std::fread(buf, 1, sizeof buf - 1, f);
                buf[n] = 0;
                std::fclose(f);
            }
        }
        mac_remove_tree(dir.c_str());
    }
    int st = update_parse_tag(buf, update_build_id.c_str());
    if (st == UPDATE_IDLE) {
        // Try again later, waiting longer after each failure (15 s doubling, up to an hour).
        double wait = 15.0 * (1 << (update_failures < 8 ? update_failures : 8));
        update_failures++;
        update_retry_at.store(update_now() + (wait < 3600 ? wait : 3600));
    }
    update_st.store(st, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------
// Signature of the downloaded image (the minisign format, Ed25519)

static bool update_b64(const std::string &text, u8 *out, size_t want) {
    size_t n = 0;
    return sodium_base642bin(out, want, text.data(), text.size(), " \t", &n, nullptr,
                             sodium_base64_VARIANT_ORIGINAL) == 0 &&
           n == want;
}

bool update_verify(const char *file, const char *sigfile, const char *pubkey, std::string &why) {
    if (sodium_init() < 0) return why = "no crypto library", false;
    u8 pk[42];
    if (!update_b64(pubkey, pk, sizeof pk) || pk[0] != 'E' || pk[1] != 'd')
        return why = "the update key is not usable", false;

    FILE *f = std::fopen(sigfile, "rb");
    if (!f) return why = "the signature is missing", false;
    char text[4096];
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    std::vector<std::string> lines;
    for (const char *p = text; *p && lines.size() < 4;) {
        const char *e = std::strchr(p, '\n');
        std::string line(p, e ? e - p : std::strlen(p));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (!e) break;
        p = e + 1;
    }
    static const char trusted[] = "trusted comment: ";
    u8 sig[74], global[64];
    if (lines.size() < 4 || lines[0].compare(0, 19, "untrusted comment: ") ||
        !update_b64(lines[1], sig, sizeof sig) ||
        lines[2].compare(0, sizeof trusted - 1, trusted) ||
        !update_b64(lines[3], global, sizeof global))
        return why = "the signature is damaged", false;
    // Only the prehashed kind can be checked while reading the image piece by piece;
    // the legacy kind signs the whole image, which would have to be held in memory.
    if (sig[0] == 'E' && sig[1] == 'd')
        return why = "the signature is of the legacy kind, which is not taken", false;
    if (!(sig[0] == 'E' && sig[1] == 'D'))
        return why = "the signature is of an unknown kind", false;
    if (std::memcmp(sig + 2, pk + 2, 8)) return why = "the signature is from another key", false;

    // The signed message: the image's BLAKE2b-512 digest.
    FILE *img = std::fopen(file, "rb");
    if (!img) return why = "the image cannot be read", false;
    crypto_generichash_state h;
    crypto_generichash_init(&h, nullptr, 0, 64);
    std::vector<u8> chunk(1 << 16);
    size_t k;
    while ((k = std::fread(chunk.data(), 1, chunk.size(), img)) > 0)
        crypto_generichash_update(&h, chunk.data(), k);
    bool read_ok = !std::ferror(img);
    std::fclose(img);
    if (!read_ok) return why = "the image cannot be read", false;
    u8 digest[64];
    crypto_generichash_final(&h, digest, sizeof digest);
    if (crypto_sign_verify_detached(sig + 10, digest, sizeof digest, pk + 10))
        return why = "the signature does not match the image", false;
    // The trusted comment is signed together with the signature.
    std::string comment = lines[2].substr(sizeof trusted - 1);
    std::vector<u8> both(sig + 10, sig + 74);
    both.insert(both.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global, both.data(), both.size(), pk + 10))
        return why = "the signature's comment was altered", false;
    // An older signed release is as validly signed as a new one: only a newer one is
    // taken, so nobody can bring back a release with its old faults.
    std::string version;
    for (size_t at = 0; at <= comment.size();) {
        size_t end = comment.find_first_of("\t ", at);
        if (end == std::string::npos) end = comment.size();
        if (!comment.compare(at, 8, "version:")) version = comment.substr(at + 8, end - at - 8);
        at = end + 1;
    }
    if (version.empty()) return why = "the signature names no version", false;
    bool ok = false;
    int cmp = update_version_cmp(version, update_version, &ok);
    if (!ok) return why = "the signed version \"" + version + "\" cannot be compared", false;
    if (cmp <= 0)
        return why = "the signed version " + version + " is not newer than this build's " +
                     update_version,
               false;
    return true;
}

int update_version_cmp(const std::string &a, const std::string &b, bool *ok) {
    auto parts = [](const std::string &v, std::vector<unsigned long> *out) {
        size_t at = 0;
        while (at <= v.size()) {
            size_t end = v.find('.', at);
            if (end == std::string::npos) end = v.size();
            if (end == at || end - at > 9) return false;
            for (size_t i = at; i < end; i++)
                if (v[i] < '0' || v[i] > '9') return false;
            out->push_back(std::stoul(v.substr(at, end - at)));
            at = end + 1;
        }
        return true;
    };
    std::vector<unsigned long> x, y;
    *ok = parts(a, &x) && parts(b, &y);
    if (!*ok) return 0;
    for (size_t i = 0; i < x.size() || i < y.size(); i++) {
        unsigned long p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        if (p != q) return p < q ? -1 : 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// Download

static void update_download_run() {
    std::string dir = update_private_dir(), why = "the download failed";
    std::string img = dir + "/" VTR2_UPDATE_ASSET, sig = img + ".minisig";
    bool ok = !dir.empty() && update_fetch(update_image_url, img, update_max_image, &why) &&
              update_fetch(update_image_url + ".minisig", sig, TAG_MAX, &why);
    if (ok) {
        ok = update_verify(img.c_str(), sig.c_str(), update_pubkey.c_str(), why);
        if (!ok) why += "; the download was deleted";
    }
    if (ok) {
        update_dir = dir;
        update_image = img;
        update_st.store(UPDATE_DOWNLOADED, std::memory_order_release);
        return;
    }
    if (!dir.empty()) mac_remove_tree(dir.c_str());
    std::fprintf(stderr, "update: %s\n", why.c_str());
    update_st.store(UPDATE_FAILED, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------
// What the menu calls

static void update_start(void (*work)()) {
    if (update_worker.joinable()) update_worker.join();
    static bool hooked;
    if (!hooked) {
        hooked = true;
        std::atexit(update_stop);
    }
    {
        std::lock_guard<std::mutex> lock(update_mu);
        update_stopping = false;
    }
    // Without a thread the state stays at checking or downloading for this run.
    try {
        update_worker = std::thread(work);
    } catch (const std::system_error &) {
        std::fprintf(stderr, "update: no thread for the updater\n");
    }
}

void update_start_check() {
    if (update_build_id.size() != 40 || uitest_prefix || update_state() != UPDATE_IDLE ||
        update_now() < update_retry_at.load())
        return;
    if (update_pubkey.empty() || update_tag_url.empty() || update_image_url.empty()) {
        static bool told;
        if (!told)
            std::fprintf(
                stderr,
                "update: updates are off in this build (no signing key or release source)\n");
        told = true;
        return;
    }
    update_st.store(UPDATE_CHECKING);
    update_start(update_check);
}

void update_download(bool in_game) {
    if (in_game || update_state() != UPDATE_AVAILABLE) return;
    update_st.store(UPDATE_DOWNLOADING);
    update_start(update_download_run);
}

bool update_apply(bool in_game) {
    if (in_game || update_state() != UPDATE_DOWNLOADED) return false;
    if (update_worker.joinable()) update_worker.join();
    // Running from an AppImage, the new image replaces it (copied beside it, then renamed
    // over it); otherwise the verified image starts from its private folder.
    const char *ai = std::getenv("APPIMAGE");
    std::string run = update_image;
    bool ok;
    if (ai && ai[0]) {
        char real[PATH_MAX];
        run = realpath(ai, real) ? real : ai;
        ok = mac_copy_file(update_image.c_str(), run.c_str());
        if (ok) mac_remove_tree(update_dir.c_str());
    } else {
        ok = chmod(update_image.c_str(), 0755) == 0;
    }
    if (!ok || !mac_spawn(run.c_str())) {
        std::fprintf(stderr, "update: the new version could not be put in place\n");
        update_st.store(UPDATE_FAILED, std::memory_order_release);
        return false;
    }
    update_st.store(UPDATE_RESTARTING, std::memory_order_release);
    return true;
}

const char *update_label() {
    switch (update_state()) {
    case UPDATE_CURRENT: return "Up to date";
    case UPDATE_AVAILABLE: return "Update";
    case UPDATE_DOWNLOADING:
    case UPDATE_DOWNLOADED: return "Downloading...";
    case UPDATE_FAILED: return "Update failed";
    case UPDATE_RESTARTING: return "Restarting...";
    }
    return nullptr;
}

bool update_ready() { return update_state() == UPDATE_AVAILABLE; }

void update_stop() {
    {
        std::lock_guard<std::mutex> lock(update_mu);
        update_stopping = true;
        if (update_child > 0) kill(update_child, SIGTERM);
    }
    if (update_worker.joinable()) update_worker.join();
}

void update_wait() {
    if (update_worker.joinable()) update_worker.join();
}

void update_reset() {
    update_wait();
    update_st.store(UPDATE_IDLE);
    update_retry_at.store(0);
    update_failures = 0;
    update_image.clear();
}
