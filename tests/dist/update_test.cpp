/*
 * Tests for the updater: reading the tag answer against the build id, checking signatures and the
 * signed version with libsodium, and the whole check, download and apply cycle against a local
 * HTTPS server. Signer makes a new Ed25519 key for each object and writes public keys and
 * signature files in the minisign layout. The Release fixture makes a self-signed certificate with
 * openssl, starts a Python HTTPS server, and points the update_* globals at it; TearDown stops the
 * updater before it stops the server. Background work is driven in a fixed order:
 * update_start_check or update_download, then update_wait, then update_state.
 */
#include "app/capture.h"
#include "app/dist/dist.h"
#include "app/runner.h"
#include "fixture.h"

#include <sodium.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <thread>

namespace {

// Two 40-character ids: id_a stands for the running build, id_b for a different commit.
const char *const id_a = "0123456789abcdef0123456789abcdef01234567";
const char *const id_b = "fedcba9876543210fedcba9876543210fedcba98";

// The cases show how a tag answer is read. The first 40 characters of a "sha" value are compared
// with the build id: equal means current, different means available, and a missing or shorter
// value means idle. The url case shows that an id appearing elsewhere in the text is not used.
TEST(UpdateTag, Parsing) {
    std::string a = id_a;
    struct Case {
        std::string json;
        int state;
    } cases[] = {
        {"{\"ref\":\"refs/tags/1.0\",\"object\":{\"sha\":\"" + a + "\",\"type\":\"commit\"}}",
         UPDATE_CURRENT},
        {"{\"object\":{\"sha\": \"" + std::string(id_b) + "\"}}", UPDATE_AVAILABLE},
        // A value shorter than 40 characters is unusable, whatever text follows it.
        {"{\"sha\":\"" + a.substr(0, 38) + "\"}", UPDATE_IDLE},
        {"{\"sha\":\"" + a.substr(0, 37) + "\"}", UPDATE_IDLE},
        {"{\"object\":{\"sha\":\"abc\",\"url\":\"https://example.invalid/" + a + "\"}}",
         UPDATE_IDLE},
        {"{\"sha\":\"" + a + "0\"}", UPDATE_CURRENT}, // the first 40 are compared
        {"{\"message\":\"Not Found\"}", UPDATE_IDLE},
        {"{\"sha\"}", UPDATE_IDLE},
        {"", UPDATE_IDLE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(update_parse_tag(c.json.c_str(), id_a), c.state) << c.json;
}

std::string b64(const u8 *p, size_t n) {
    // The encoded length counts a terminating NUL, so the string is cut back to strlen afterwards.
    std::string s(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(s.data(), s.size(), p, n, sodium_base64_VARIANT_ORIGINAL);
    s.resize(std::strlen(s.c_str()));
    return s;
}

// A signing key in the minisign layout, made for the test.
struct Signer {
    // pk and sk are an Ed25519 pair; id is 8 random bytes that tie signatures to this key.
    u8 pk[32], sk[64], id[8];
    Signer() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
        randombytes_buf(id, sizeof id);
    }
    std::string public_key() const {
        // The 42 bytes are a two-byte algorithm tag, the 8-byte id and the 32-byte public key,
        // encoded in base64.
        u8 k[42] = {'E', 'd'};
        std::memcpy(k + 2, id, 8);
        std::memcpy(k + 10, pk, 32);
        return b64(k, sizeof k);
    }
    // The signature file of data; hashed selects the prehashed kind.
    std::string sign(const std::string &data, bool hashed = true,
                     const std::string &comment = "timestamp:0\tfile:image\tversion:1.1") const {
        u8 msg[64];
        const u8 *m = (const u8 *)data.data();
        size_t n = data.size();
        if (hashed) {
            // Prehashed signing signs a 64-byte generichash (BLAKE2b) of the data instead of the
            // data itself, and marks the tag with 'D'.
            crypto_generichash(msg, 64, m, n, nullptr, 0);
            m = msg, n = 64;
        }
        // The 74 bytes are the tag, the 8-byte id and the 64-byte signature.
        u8 sig[74] = {'E', (u8)(hashed ? 'D' : 'd')};
        std::memcpy(sig + 2, id, 8);
        crypto_sign_detached(sig + 10, nullptr, m, n, sk);
        std::string both((const char *)sig + 10, 64);
        // The global signature covers the data signature followed by the trusted comment, so
        // editing the comment breaks it, as the altered-comment case shows.
        both += comment;
        u8 global[64];
        crypto_sign_detached(global, nullptr, (const u8 *)both.data(), both.size(), sk);
        return "untrusted comment: signature from a test key\n" + b64(sig, sizeof sig) +
               "\ntrusted comment: " + comment + "\n" + b64(global, sizeof global) + "\n";
    }
};

using Verify = TempHome;

TEST_F(Verify, AcceptsTheSignedImageAndRefusesTheRest) {
    Signer key, other;
    std::string img = root + "/image", sig = root + "/image.minisig", data = "new release image";
    std::string good = key.sign(data);
    std::string altered_comment = good;
    altered_comment.replace(altered_comment.find("timestamp:0"), 11, "timestamp:9");
    struct Case {
        const char *name;
        std::string image, signature, pubkey;
        bool ok;
    } cases[] = {
        {"prehashed", data, good, key.public_key(), true},
        // The legacy kind would need the whole image in memory.
        {"legacy", data, key.sign(data, false), key.public_key(), false},
        {"tampered image", data + "!", good, key.public_key(), false},
        {"other key", data, other.sign(data), key.public_key(), false},
        {"other key, same id", data,
         [&] {
             // The copy keeps the other key but carries this key's id, so the ids match while the
             // signature still fails.
             Signer o = other;
             std::memcpy(o.id, key.id, 8);
             return o.sign(data);
         }(),
         key.public_key(), false},
        {"altered trusted comment", data, altered_comment, key.public_key(), false},
        {"damaged signature", data, "untrusted comment: x\nnot base64\n", key.public_key(), false},
        {"empty signature", data, "", key.public_key(), false},
        {"bad key", data, good, "AAAA", false},
    };
    // 1.0 is below the default comment's version:1.1, so only the signature decides these cases.
    update_version = "1.0";
    for (const Case &c : cases) {
        put(img, c.image);
        put(sig, c.signature);
        std::string why;
        EXPECT_EQ(update_verify(img.c_str(), sig.c_str(), c.pubkey.c_str(), why), c.ok)
            << c.name << ": " << why;
        // why stays empty exactly when the image is accepted.
        EXPECT_EQ(why.empty(), c.ok) << c.name;
    }
    std::remove(sig.c_str());
    std::string why;
    EXPECT_FALSE(update_verify(img.c_str(), sig.c_str(), key.public_key().c_str(), why));
    EXPECT_EQ(why, "the signature is missing");
}

// A validly signed older (or the same) release is never taken: only a version newer
// than the running build's, named in the signed comment.
TEST_F(Verify, TakesOnlyANewerSignedVersion) {
    Signer key;
    std::string img = root + "/image", sig = root + "/image.minisig", data = "a release image";
    put(img, data);
    update_version = "1.2";
    // Versions are compared by numeric components: 1.10 and 1.2.1 are newer than 1.2, while 1.2.0
    // is not. A non-numeric part cannot be compared, and an empty value names no version.
    struct Case {
        const char *comment;
        const char *why; // null: taken
    } cases[] = {
        {"timestamp:9\tfile:image\tversion:1.3", nullptr},
        {"version:1.10", nullptr},
        {"version:2", nullptr},
        {"timestamp:9\tfile:image\tversion:1.2.1", nullptr},
        {"timestamp:9\tfile:image\tversion:1.2",
         "the signed version 1.2 is not newer than this build's 1.2"},
        {"version:1.2.0", "the signed version 1.2.0 is not newer"},
        {"timestamp:9\tfile:image\tversion:1.1", "the signed version 1.1 is not newer"},
        {"version:0.9", "the signed version 0.9 is not newer"},
        {"timestamp:9\tfile:image", "the signature names no version"},
        {"version:1.x", "the signed version \"1.x\" cannot be compared"},
        {"version:", "the signature names no version"},
    };
    for (const Case &c : cases) {
        put(sig, key.sign(data, true, c.comment));
        std::string why;
        EXPECT_EQ(update_verify(img.c_str(), sig.c_str(), key.public_key().c_str(), why),
                  c.why == nullptr)
            << c.comment << ": " << why;
        if (c.why) {
            // The reason is checked as a prefix, so the message may continue after it.
            EXPECT_EQ(why.find(c.why), 0u) << c.comment << ": " << why;
        }
    }
    // This restores 1.0 for the tests that follow.
    update_version = "1.0";
}

// --version shows the version the updater compares: the build's, not a second copy.
TEST(UpdateVersion, IsTheOneShown) {
    // Two values are tried to show that --version prints update_version itself.
    for (const char *v : {VTR2_RELEASE_VERSION, "2.5"}) {
        update_version = v;
        char arg0[] = "vtr2", arg1[] = "--version";
        char *argv[] = {arg0, arg1, nullptr};
        testing::internal::CaptureStdout();
        int rc = runner_main(2, argv);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("Project Corvane (2) ") + v + "\n");
        EXPECT_EQ(rc, 0);
    }
    update_version = VTR2_RELEASE_VERSION;
}

// A release on a local HTTPS server with a certificate made for the test.
struct Release : TempHome {
    // server stays 0 until the spawn succeeds, and TearDown kills only a started server. server_in
    // is the write end of the server's stdin and is closed before SIGTERM.
    pid_t server = 0;
    int server_in = -1;
    std::string www, base;
    Signer key;
    void SetUp() override {
        TempHome::SetUp();
        www = root + "/www";
        mkdir(www.c_str(), 0755);
        std::string cert = root + "/cert.pem", pkey = root + "/key.pem";
        ASSERT_EQ(run_tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                            "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", pkey.c_str(),
                            "-out", cert.c_str(), "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                            "subjectAltName=IP:127.0.0.1"}),
                  0);
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        std::string script = VTR2_TEST_DIR "/https_server.py";
        const char *argv[] = {"python3",    script.c_str(), www.c_str(),
                              cert.c_str(), pkey.c_str(),   nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child reads stdin from in and writes stdout to out; the parent's ends are closed in
        // the child.
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        ASSERT_EQ(posix_spawnp(&server, "python3", &fa, nullptr, (char *const *)argv, environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        // Closing the child's ends here lets the read below see end of file if the server exits
        // without printing.
        close(in[0]);
        close(out[1]);
        server_in = in[1];
        std::string port;
        char c;
        // The server's first stdout line is its port; an empty port means it did not start.
        while (read(out[0], &c, 1) == 1 && c != '\n')
            port += c;
        close(out[0]);
        ASSERT_FALSE(port.empty());
        base = "https://127.0.0.1:" + port;

        // uitest_prefix is cleared because a set prefix stops checks, as ChecksOnlyWhenAllowed
        // shows.
        update_reset();
        update_build_id = id_a;
        update_tag_url = base + "/tag.json";
        update_image_url = base + "/image.AppImage";
        update_pubkey = key.public_key();
        update_cacert = cert;
        uitest_prefix = nullptr;
    }
    void TearDown() override {
        // The updater is stopped before the server goes away.
        update_stop();
        update_reset();
        if (server > 0) {
            close(server_in);
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        TempHome::TearDown();
    }
    void publish(const char *sha, const std::string &image, const std::string *sig) {
        put(www + "/tag.json",
            std::string("{\"ref\":\"refs/tags/1.0\",\"object\":{\"sha\":\"") + sha + "\"}}");
        put(www + "/image.AppImage", image);
        // An old signature is removed so that a null sig publishes none.
        std::remove((www + "/image.AppImage.minisig").c_str());
        if (sig) put(www + "/image.AppImage.minisig", *sig);
    }
    int check() {
        update_start_check();
        update_wait();
        return update_state();
    }
    int download(bool in_game = false) {
        update_download(in_game);
        update_wait();
        return update_state();
    }
    // Downloads go under TMPDIR, which is root/tmp, and nothing may be left there.
    bool private_files_left() { return !tree(root + "/tmp").empty(); }
};

TEST_F(Release, SignedImageIsDownloadedAndReplacesTheAppImage) {
    std::string marker = root + "/ran";
    // The image is a shell script that writes its $0 to marker, which proves that it was started
    // and from which path.
    std::string image = "#!/bin/sh\necho \"$0\" > " + marker + "\n";
    std::string sig = key.sign(image);
    publish(id_b, image, &sig);
    EXPECT_EQ(update_label(), nullptr);
    ASSERT_EQ(check(), UPDATE_AVAILABLE);
    EXPECT_STREQ(update_label(), "Update");
    EXPECT_TRUE(update_ready());
    // A download asked for in game is refused, and the state stays available.
    EXPECT_EQ(download(true), UPDATE_AVAILABLE); // never in game
    ASSERT_EQ(download(), UPDATE_DOWNLOADED);
    EXPECT_STREQ(update_label(), "Downloading...");

    std::string app = home + "/Applications/Project Corvane (2).AppImage";
    put(app, "old version", 0755);
    setenv("APPIMAGE", app.c_str(), 1);
    // Applying with true is refused and leaves the download in place; only false replaces the
    // AppImage named by APPIMAGE.
    EXPECT_FALSE(update_apply(true));
    EXPECT_EQ(update_state(), UPDATE_DOWNLOADED);
    ASSERT_TRUE(update_apply(false));
    EXPECT_EQ(update_state(), UPDATE_RESTARTING);
    EXPECT_STREQ(update_label(), "Restarting...");
    EXPECT_EQ(get(app), image);
    EXPECT_FALSE(private_files_left());
    // The new version was started.
    for (int i = 0; i < 500 && get(marker).empty(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(get(marker), app + "\n");
}

TEST_F(Release, RefusedDownloadsAreDeleted) {
    std::string image = "release image", sig = key.sign(image);
    Signer other;
    std::string foreign = other.sign(image);
    const std::string *sigs[] = {&sig, nullptr, &foreign};
    // The three refused cases are a tampered image, no signature, and a signature from another
    // key.
    const std::string images[] = {image + " tampered", image, image};
    for (int i = 0; i < 3; i++) {
        update_reset();
        publish(id_b, images[i], sigs[i]);
        ASSERT_EQ(check(), UPDATE_AVAILABLE);
        EXPECT_EQ(download(), UPDATE_FAILED) << i;
        EXPECT_STREQ(update_label(), "Update failed");
        EXPECT_FALSE(private_files_left()) << i;
        EXPECT_FALSE(update_apply(false));
        // After a failure, the download is not tried again until update_reset.
        EXPECT_EQ(download(), UPDATE_FAILED); // not retried in this run
    }
}

// A download larger than a release can be is stopped before more is written, and
// what was written is deleted.
TEST_F(Release, OversizedDownloadIsStoppedAndDeleted) {
    std::string image(300000, 'x'), sig = key.sign(image);
    publish(id_b, image, &sig);
    // The 300000-byte image is over the 100000 limit. Restoring 512 << 20 = 536870912 bytes and
    // resetting lets the same image through.
    update_max_image = 100000;
    ASSERT_EQ(check(), UPDATE_AVAILABLE);
    EXPECT_EQ(download(), UPDATE_FAILED);
    EXPECT_FALSE(private_files_left());
    update_max_image = u64{512} << 20;
    update_reset();
    ASSERT_EQ(check(), UPDATE_AVAILABLE);
    EXPECT_EQ(download(), UPDATE_DOWNLOADED);
}

TEST_F(Release, SameCommitIsUpToDate) {
    publish(id_a, "", nullptr);
    EXPECT_EQ(check(), UPDATE_CURRENT);
    EXPECT_STREQ(update_label(), "Up to date");
    EXPECT_FALSE(update_ready());
    EXPECT_EQ(download(), UPDATE_CURRENT);
    EXPECT_FALSE(private_files_left());
}

TEST_F(Release, FailedCheckWaitsBeforeTheNextOne) {
    // Nothing published: the server answers 404.
    EXPECT_EQ(check(), UPDATE_IDLE);
    EXPECT_EQ(update_label(), nullptr);
    // Right after a failed check, a new check is not started.
    update_start_check(); // at once again: not started
    EXPECT_EQ(update_state(), UPDATE_IDLE);
    EXPECT_FALSE(private_files_left());
    // Plain HTTP is never fetched.
    update_reset();
    publish(id_b, "", nullptr);
    update_tag_url = "http" + base.substr(5) + "/tag.json";
    EXPECT_EQ(check(), UPDATE_IDLE);
}

TEST_F(Release, ChecksOnlyWhenAllowed) {
    publish(id_b, "", nullptr);
    // A 41-character or 39-character build id, a set uitest_prefix, or an empty public key each
    // keep the check idle; only the restored settings report the update.
    update_build_id = std::string(id_a) + "8";
    EXPECT_EQ(check(), UPDATE_IDLE);
    update_build_id = std::string(id_a).substr(0, 39);
    EXPECT_EQ(check(), UPDATE_IDLE);
    update_build_id = id_a;
    uitest_prefix = "out/ui";
    EXPECT_EQ(check(), UPDATE_IDLE);
    uitest_prefix = nullptr;
    update_pubkey.clear(); // no key: updates are off
    EXPECT_EQ(check(), UPDATE_IDLE);
    update_pubkey = key.public_key();
    EXPECT_EQ(check(), UPDATE_AVAILABLE);
}

} // namespace
