// Software updates end to end over a loopback feed: a signed archive is installed into a temporary
// prefix and the restart is asked for; unsigned, badly signed, truncated and escaping archives are
// refused and leave the prefix as it was. Then the controller's own rules and the update button's
// foreground.
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Shell/AppUpdateController.h"
#include "Quillfen/Shell/FeedSoftwareUpdater.h"
#include "Quillfen/Shell/UpdateArchive.h"
#include "Quillfen/Shell/UpdateButtonStyle.h"
#include "Quillfen/Shell/Views/DesktopUpdateButton.h"
#include "Quillfen/Shell/Views/ShellStyle.h"
#include "ShellTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QImage>
#include <QVBoxLayout>

#include <sodium.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace quillfen {
namespace softwareupdatetest {

namespace fs = std::filesystem;
using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;
using testing::TemporaryDirectory;

// Runs the event loop until the condition holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero timeout. Each turn hands the event loop up to 20 ms, so the wait can overrun its limit
    // by about one such turn.
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() >= timeout.count()) {
            return false;
        }
        // Without this call nothing posted to this thread's event loop would be delivered, and a
        // condition that depends on it could not become true.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// One tar entry as the test writes it.
struct TarEntry {
    std::string name;
    // The type flag of the tar format: '0' is a file, '1' a hard link, '2' a symbolic link and '5'
    // a folder.
    char type = '0';
    std::string contents;
    // The target of a link entry, written to the header as it stands; other kinds leave it empty.
    std::string link;
    unsigned mode = 0644;
};

// Writes `value` as zero-padded octal in width - 1 digits and leaves the field's last byte as it
// was. Mode 0644 in a field of 8 becomes "0000644" at bytes 100 to 106, and byte 107 stays NUL.
// The value must fit in those digits.
void putOctal(std::string& header, std::size_t offset, std::size_t width, std::uint64_t value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llo", static_cast<int>(width - 1), static_cast<unsigned long long>(value));
    header.replace(offset, width - 1, buffer, width - 1);
}

// Builds an uncompressed tar by hand, with no check of names, links or order, so that a test can
// write archives an ordinary tool would refuse or tidy up. Each entry becomes a 512-byte header,
// followed for files by their contents padded to whole blocks.
std::string tarArchive(const std::vector<TarEntry>& entries)
{
    std::string tar;
    for (const auto& entry : entries) {
        std::string header(512, '\0');
        // Source and replaced range have the same length, here and for the link below, so the
        // header stays 512 bytes and the later offsets hold. A name beyond 100 bytes is cut.
        header.replace(0, std::min<std::size_t>(entry.name.size(), 100), entry.name.substr(0, 100));
        putOctal(header, 100, 8, entry.mode);
        putOctal(header, 108, 8, 0);
        putOctal(header, 116, 8, 0);
        // Folders and links declare size 0 because no data blocks follow them; another value would
        // make a reader take the next header for contents.
        putOctal(header, 124, 12, entry.type == '0' ? entry.contents.size() : 0);
        putOctal(header, 136, 12, 0);
        header[156] = entry.type;
        header.replace(157, std::min<std::size_t>(entry.link.size(), 100), entry.link.substr(0, 100));
        // The explicit length 6 keeps the NUL that belongs to the magic; built from the literal
        // alone the string would end before it.
        header.replace(257, 6, std::string("ustar\0", 6));
        header.replace(263, 2, "00");
        // The checksum is defined over the header with its own field read as eight spaces, so
        // these go in after the other fields are final and before the sum is taken.
        header.replace(148, 8, "        ");
        unsigned sum = 0;
        // Bytes are added as unsigned values; with a signed char a byte above 127, as in a UTF-8
        // name, would lower the sum.
        for (unsigned char c : header) {
            sum += c;
        }
        // Width 7 writes six digits at 148 to 153, so the last two bytes of the field keep their
        // spaces.
        putOctal(header, 148, 7, sum);
        tar += header;
        if (entry.type == '0') {
            tar += entry.contents;
            // Pads to the next multiple of 512: 3 bytes of contents get 509 zeros. The outer
            // remainder makes the padding 0 instead of 512 when the contents already fill their
            // blocks or are empty.
            tar.append((512 - entry.contents.size() % 512) % 512, '\0');
        }
    }
    // Two blocks of zeros mark the end of a tar archive.
    tar.append(1024, '\0');
    return tar;
}

// Compresses in one call. The buffer is at least deflateBound() long, which is what lets a single
// deflate() with Z_FINISH write the whole stream; the result is then cut to the bytes really
// produced.
std::string gzip(const std::string& data)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // wrapper.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Standard base64 with padding. The length libsodium reports counts the closing NUL, so the string
// is cut back to its text afterwards: a 64-byte signature needs 89 bytes and yields 88 characters.
std::string base64(const unsigned char* bytes, std::size_t length)
{
    std::string text(sodium_base64_encoded_len(length, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// A fresh Ed25519 signing pair for each object, so a signature made with one pair does not verify
// against the public key of another.
struct KeyPair {
    KeyPair()
    {
        // sodium_init() returns 0 the first time, 1 when the library is already set up and -1 on
        // failure. Later pairs in the same process therefore get 1, which must pass too.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey, secretKey);
    }
    std::string publicBase64() const { return base64(publicKey, sizeof publicKey); }
    // Signs the bytes exactly as given and returns the signature apart from them, in base64. The
    // tests pass the compressed archive, so the signature covers the gzip bytes and not the tar
    // inside.
    std::string sign(const std::string& data) const
    {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(
            signature, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(), secretKey);
        return base64(signature, sizeof signature);
    }
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
};

// Reads in binary mode so that contents compare byte for byte. A file that cannot be opened gives
// an empty string.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path under the folder with its kind and contents (links by target).
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = entry.path().lexically_relative(root).string();
        // Links are tested first because is_directory() follows them: a link to a folder would
        // otherwise be recorded as "dir" and its target lost. The iterator does not descend into
        // linked folders, so a link that leads to its own parent cannot cause endless recursion.
        if (entry.is_symlink()) {
            tree[relative] = "link " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            tree[relative] = "dir";
        } else {
            tree[relative] = "file " + readAll(entry.path());
        }
    }
    return tree;
}

// A well-formed release with a folder, an executable, a plain file and a link. The link stands
// before its target, and "share/quillfen" and "lib" have no entries of their own, so the installer
// has to cope with both.
const std::vector<TarEntry> goodEntries = {
    {"bin/", '5', "", "", 0755},
    {"bin/quillfen", '0', "#!/bin/sh\necho new\n", "", 0755},
    {"share/quillfen/notes.txt", '0', "Zentrova 0.2", "", 0644},
    {"lib/libquillfen.so", '2', "", "libquillfen.so.2"},
    {"lib/libquillfen.so.2", '0', "library", "", 0644},
};

// A prefix with an older installation, a loopback feed, and the controller over the feed updater.
class UpdateFixture {
public:
    UpdateFixture()
    {
        // The Qt application has to exist before the objects below that use its event loop.
        testing::ensureShellTestApplication();
        fs::create_directories(prefix() / "bin");
        std::ofstream(prefix() / "bin/quillfen") << "#!/bin/sh\necho old\n";
        // The handler reads `feed` and `served` when a request arrives, so offer() may be called
        // after the fixture is built. Because it holds `this`, the fixture must stay at one
        // address.
        peer.setHandler([this](const RecordedHttpRequest& request) {
            if (request.target == "/feed.json") {
                return PeerResponse{200, {}, feed};
            }
            if (request.target == "/quillfen-0.2.tar.gz") {
                return PeerResponse{200, {{"Content-Type", "application/gzip"}}, served};
            }
            return PeerResponse{404, {}, "{}"};
        });
        defaults = SettingsStore::inMemory();
    }

    fs::path prefix() const { return fs::path(directory.path()) / "prefix"; }

    // Offers `archive` (signed as given) in the feed; the server sends `servedBytes` (the archive itself
    // when empty).
    void offer(const std::string& archive, const std::string& signature, std::optional<std::string> servedBytes = {})
    {
        // The feed gives the length of `archive` even when other bytes are served. That difference
        // is what lets a test play a download that was cut short.
        served = servedBytes.value_or(archive);
        feed = nlohmann::json{{"version", "0.2.0"}, {"displayVersion", "0.2"}, {"archive", "quillfen-0.2.tar.gz"},
            {"length", archive.size()}, {"signature", signature}}
                   .dump();
    }

    void makeController()
    {
        // The feed is plain http, which the enablement rule accepts for a loopback address.
        UpdaterEnablement enablement{true, true, peer.baseUrl() + "/feed.json", keys.publicBase64(), false, true};
        controller = std::make_unique<AppUpdateController>(
            enablement, [this, enablement](SoftwareUpdaterDriver& driver) -> std::unique_ptr<SoftwareUpdater> {
                FeedUpdaterConfiguration configuration;
                configuration.feedURL = enablement.feedURL;
                configuration.publicKey = enablement.publicKey;
                configuration.installPrefix = prefix();
                // Lower than the 0.2.0 that offer() announces, so the feed's version counts as an
                // update.
                configuration.currentVersion = "0.1.0";
                configuration.transport = std::make_shared<NetworkHttpTransport>();
                // A plain pointer: `defaults` is declared before `controller` and so is destroyed
                // after it.
                configuration.defaults = defaults.get();
                // Recording the call replaces a real restart, so the test process goes on and can
                // inspect the prefix.
                configuration.relaunch = [this](const fs::path& where) { relaunched.push_back(where); };
                return std::make_unique<FeedSoftwareUpdater>(configuration, driver);
            });
        // Stands for the saving of the workspace and succeeds at once; the counter shows whether
        // the controller asked for it.
        controller->prepareForRestart = [this]() -> QCoro::Task<Result<void, std::string>> {
            ++saves;
            co_return Result<void, std::string>();
        };
    }

    // Starts, waits for the offer, presses the button and waits until the sequence settles.
    void installOffered()
    {
        // An ASSERT in here ends this helper but not the test that called it, so the callers still
        // check the outcome themselves.
        makeController();
        controller->start();
        ASSERT_TRUE(controller->isConfigured.peek());
        ASSERT_TRUE(
            waitUntil([&] { return controller->availableVersion.peek().has_value(); }, std::chrono::seconds(20)))
            << controller->statusText.peek().toStdString();
        controller->installUpdate();
        // Success ends with a recorded relaunch, refusal with isInstalling turning false. This
        // relies on isInstalling being true by the time installUpdate() returns; otherwise the
        // wait would end at once.
        waitUntil([&] { return !relaunched.empty() || !controller->isInstalling.peek(); }, std::chrono::seconds(20));
    }

    TemporaryDirectory directory;
    LoopbackHttpPeer peer;
    KeyPair keys;
    std::shared_ptr<SettingsStore> defaults;
    std::string feed = "{}";
    std::string served;
    std::unique_ptr<AppUpdateController> controller;
    std::vector<fs::path> relaunched;
    int saves = 0;
};

TEST(SoftwareUpdate, SignedArchiveIsInstalledIntoThePrefixAndTheRestartAsked)
{
    UpdateFixture fixture;
    const std::string archive = gzip(tarArchive(goodEntries));
    fixture.offer(archive, fixture.keys.sign(archive));
    fixture.installOffered();

    // Stops the test here on failure, since the next line reads the first element.
    ASSERT_EQ(fixture.relaunched.size(), 1U) << fixture.controller->statusText.peek().toStdString();
    EXPECT_EQ(fixture.relaunched[0], fixture.prefix());
    EXPECT_EQ(fixture.saves, 1); // the workspace was saved first
    EXPECT_EQ(fixture.controller->statusText.peek(), "Restarting to install the update…");
    EXPECT_EQ(fixture.controller->downloadPercentage.peek(), 100);
    const auto tree = snapshot(fixture.prefix());
    EXPECT_EQ(tree.at("bin/quillfen"), "file #!/bin/sh\necho new\n");
    EXPECT_EQ(tree.at("share/quillfen/notes.txt"), "file Zentrova 0.2");
    EXPECT_EQ(tree.at("lib/libquillfen.so"), "link libquillfen.so.2");
    EXPECT_EQ(tree.at("lib/libquillfen.so.2"), "file library");
    // The fixture writes the old program without setting an execute bit, so the bit found here
    // shows that the mode 0755 from the archive was applied.
    EXPECT_TRUE(
        (fs::status(fixture.prefix() / "bin/quillfen").permissions() & fs::perms::owner_exec) != fs::perms::none);
    for (const auto& [path, kind] : tree) {
        EXPECT_EQ(path.find(".quillfen-update"), std::string::npos) << "staging left behind: " << path;
    }
}

TEST(SoftwareUpdate, RefusedArchivesChangeNothing)
{
    // A valid pair whose public key the updater under test is not given.
    KeyPair stranger;
    struct Case {
        const char* name;
        // Null means that the archive comes from the `unsafe` map under the case's name and is
        // signed with the right key.
        std::function<void(UpdateFixture&)> offer;
        const char* message;
    };
    std::vector<TarEntry> escaping = goodEntries;
    // The bad entry comes after five good ones, so an installer that placed entries as it read
    // them would already have changed the prefix.
    escaping.push_back({"../outside.txt", '0', "escaped", ""});
    std::vector<TarEntry> absolute = {{"/tmp/quillfen-update-absolute.txt", '0', "escaped", ""}};
    std::vector<TarEntry> linkOut = {{"lib/passwd", '2', "", "../../../../etc/passwd"}};
    // "lib" points at the prefix itself, so "lib/x" would still land inside. It is refused all the
    // same, because the write passes through a link the archive brought along.
    std::vector<TarEntry> throughLink = {{"lib", '2', "", "."}, {"lib/x", '0', "x", ""}};
    std::vector<TarEntry> hardLink = {{"bin/quillfen", '1', "", "/etc/passwd"}};
    // "bin/x" is "bin", so "x/../.." is the prefix's parent although its text climbs only to the prefix.
    std::vector<TarEntry> twoLinks = {{"bin/x", '2', "", "."}, {"bin/up", '2', "", "x/../.."}};
    const std::vector<Case> cases = {
        {"wrong key",
            [&stranger](UpdateFixture& fixture) {
                const std::string archive = gzip(tarArchive(goodEntries));
                fixture.offer(archive, stranger.sign(archive));
            },
            "The update’s signature does not match the update signing key; it was not installed."},
        {"unsigned",
            [](UpdateFixture& fixture) {
                const std::string archive = gzip(tarArchive(goodEntries));
                fixture.offer(archive, "");
            },
            "The update is not signed; it was not installed."},
        {"truncated download",
            [](UpdateFixture& fixture) {
                // Signature and length describe the whole archive while half of it is served, so
                // the length is what gives the case away.
                const std::string archive = gzip(tarArchive(goodEntries));
                fixture.offer(archive, fixture.keys.sign(archive), archive.substr(0, archive.size() / 2));
            },
            "The downloaded update is incomplete; it was not installed."},
        {"truncated but signed",
            [](UpdateFixture& fixture) {
                // Signature and length both match the shortened bytes, so this one gets past those
                // checks and has to fail in unpacking, where the gzip stream ends 40 bytes early.
                const std::string whole = gzip(tarArchive(goodEntries));
                const std::string archive = whole.substr(0, whole.size() - 40);
                fixture.offer(archive, fixture.keys.sign(archive));
            },
            "The update archive is damaged or incomplete. It was not installed."},
        {"path leaving the prefix", nullptr,
            "The update archive names a path outside its folder. It was not installed."},
        {"absolute path", nullptr, "The update archive names a path outside its folder. It was not installed."},
        {"link pointing outside", nullptr,
            "The update archive holds a link that points outside its folder. It was not installed."},
        {"link leading out through another link", nullptr,
            "The update archive holds a link that points outside its folder. It was not installed."},
        {"write through a link", nullptr,
            "The update archive writes through one of its own links. It was not installed."},
        {"hard link", nullptr,
            "The update archive holds an entry of a kind that is not installed (links to other files, devices or "
            "extended headers). It was not installed."},
    };
    // The keys must equal the names in `cases`; at() below throws for a name that is not here.
    const std::map<std::string, std::vector<TarEntry>> unsafe
        = {{"path leaving the prefix", escaping}, {"absolute path", absolute}, {"link pointing outside", linkOut},
            {"link leading out through another link", twoLinks}, {"write through a link", throughLink},
            {"hard link", hardLink}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture fixture;
        if (c.offer) {
            c.offer(fixture);
        } else {
            const std::string archive = gzip(tarArchive(unsafe.at(c.name)));
            // A correct signature makes sure the refusal comes from the contents of the archive.
            fixture.offer(archive, fixture.keys.sign(archive));
        }
        // Taken of the folder above the prefix, so that "../outside.txt" would show up as a change
        // if it were written.
        const auto before = snapshot(fixture.directory.path());
        fixture.installOffered();
        EXPECT_TRUE(fixture.relaunched.empty());
        EXPECT_FALSE(fixture.controller->isInstalling.peek());
        EXPECT_EQ(fixture.controller->statusText.peek().toStdString(), c.message);
        EXPECT_EQ(snapshot(fixture.directory.path()), before);
        // This path lies outside the snapshot and needs a check of its own.
        EXPECT_FALSE(fs::exists("/tmp/quillfen-update-absolute.txt"));
    }
}

// The archive is harmless by itself and is accepted by the reader. The danger is a link already on
// disk, "share" leading to "elsewhere", which installUpdateEntries() has to notice when it looks
// at the prefix.
TEST(SoftwareUpdate, InstallRefusesAPrefixFolderThatLeadsOutside)
{
    TemporaryDirectory directory;
    const fs::path prefix = fs::path(directory.path()) / "prefix";
    const fs::path elsewhere = fs::path(directory.path()) / "elsewhere";
    fs::create_directories(prefix);
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, prefix / "share");
    auto entries = readUpdateArchive(gzip(tarArchive({{"share/x.txt", '0', "x", ""}})));
    ASSERT_TRUE(entries.ok());
    const auto installed = installUpdateEntries(entries.value(), prefix);
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().kind, UpdateArchiveError::Kind::unsafePath);
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST(SoftwareUpdate, LinksAreResolvedThroughTheArchivesOtherLinks)
{
    struct Case {
        const char* name;
        std::vector<TarEntry> entries;
        bool accepted;
    };
    // In the third case "a/b/deep" leads to "c", so "../a/b/deep/../.." seen from "c" goes to "c",
    // up to the prefix and then out of it, although its text alone ends at "a". Swapping the links
    // in the second case shows that the verdict does not depend on their order. Links that form a
    // circle have no end point and are refused with the same kind of error.
    const std::vector<Case> cases = {
        {"two-link chain out", {{"bin/x", '2', "", "."}, {"bin/up", '2', "", "x/../.."}}, false},
        {"the same chain, the climbing link first", {{"bin/up", '2', "", "x/../.."}, {"bin/x", '2', "", "."}}, false},
        {"a link to a folder link, then up",
            {{"a/b/deep", '2', "", "../../c"}, {"c/here", '2', "", "../a/b/deep/../.."}}, false},
        {"links that lead to each other", {{"a", '2', "", "b"}, {"b", '2', "", "a"}}, false},
        {"a chain that stays inside",
            {{"lib/libquillfen.so", '2', "", "libquillfen.so.2"}, {"lib/libquillfen.so.2", '2', "", "../share/lib.so"},
                {"share/lib.so", '0', "library", ""}},
            true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = readUpdateArchive(gzip(tarArchive(c.entries)));
        EXPECT_EQ(entries.ok(), c.accepted);
        if (!entries.ok()) {
            EXPECT_EQ(entries.error().kind, UpdateArchiveError::Kind::unsafePath);
        }
    }
}

TEST(SoftwareUpdate, InstallRefusesALinkThatLeadsOutThroughALinkAlreadyInPlace)
{
    // An earlier installation left "bin/x -> ."; the archive's own text "x/../.." stays inside.
    TemporaryDirectory directory;
    const fs::path prefix = fs::path(directory.path()) / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directory_symlink(".", prefix / "bin/x");
    auto entries = readUpdateArchive(gzip(tarArchive({{"bin/up", '2', "", "x/../.."}})));
    // Reading succeeds because the archive does not contain "bin/x"; what that name means is known
    // only once the prefix is looked at.
    ASSERT_TRUE(entries.ok());
    const auto before = snapshot(directory.path());
    const auto installed = installUpdateEntries(entries.value(), prefix);
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().kind, UpdateArchiveError::Kind::unsafePath);
    EXPECT_EQ(snapshot(directory.path()), before);

    // The same link beside a "bin/x" that is a plain folder stays inside and is installed.
    fs::remove(prefix / "bin/x");
    // With a real folder, "x/../.." goes from "bin/x" to "bin" and then to the prefix, which is
    // still inside. The entries read before are used again, so the disk alone changes the verdict.
    fs::create_directory(prefix / "bin/x");
    EXPECT_TRUE(installUpdateEntries(entries.value(), prefix).ok());
}

TEST(SoftwareUpdate, AbsurdSizesAreRefused)
{
    // A small archive that unpacks beyond the limit, and one with more entries than allowed.
    const std::string big = gzip(tarArchive({{"big.bin", '0', std::string(300 * 1024, 'a'), ""}}));
    UpdateArchiveLimits limits;
    // The file of 307200 bytes exceeds this limit of 262144, while its repeated letter compresses
    // to far less. The limit therefore has to count unpacked bytes.
    limits.maximumUnpackedBytes = 256 * 1024;
    EXPECT_EQ(readUpdateArchive(big, limits).error().kind, UpdateArchiveError::Kind::tooLarge);
    // Back to the defaults, so that the five entries of the good archive fail on their number and
    // not on their size.
    limits = {};
    limits.maximumEntries = 2;
    EXPECT_EQ(
        readUpdateArchive(gzip(tarArchive(goodEntries)), limits).error().kind, UpdateArchiveError::Kind::tooLarge);
    // A header that declares more bytes than the archive holds.
    std::string tar = tarArchive({{"a.txt", '0', "abc", ""}});
    // The full tar is 2048 bytes: a header, one padded block of contents and two zero blocks. The
    // cut keeps the first two and drops the closing blocks, and an archive without its end counts
    // as corrupt.
    tar.resize(1024);
    EXPECT_EQ(readUpdateArchive(gzip(tar)).error().kind, UpdateArchiveError::Kind::corrupt);
}

// A scripted updater: records what the controller asks and lets the test play the updater's events.
class ScriptedUpdater final : public SoftwareUpdater {
public:
    Result<void, UpdaterError> start() override { return startResult; }
    bool canCheckForUpdates() const override { return true; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool on) override { automatic = on; }
    void checkForUpdates() override { ++checks; }
    void checkForUpdatesInBackground() override { ++backgroundChecks; }

    // What start() reports; success unless a test replaces it.
    Result<void, UpdaterError> startResult = Result<void, UpdaterError>();
    bool automatic = true;
    int checks = 0;
    int backgroundChecks = 0;
};

// The controller over a scripted updater, with no network and no files. The callbacks are set
// before start(), and the constructor leaves the controller started, so tests begin with its first
// background check already requested.
class ControllerFixture {
public:
    ControllerFixture()
    {
        testing::ensureShellTestApplication();
        controller = std::make_unique<AppUpdateController>(
            UpdaterEnablement{true, true, "https://updates.example/feed.json", "key", false, true},
            [this](SoftwareUpdaterDriver&) {
                auto made = std::make_unique<ScriptedUpdater>();
                // The pointer is kept before ownership passes to the controller; it is valid as
                // long as the controller keeps that updater.
                updater = made.get();
                return made;
            });
        controller->recordUpdateError = [this] { ++usageErrors; };
        controller->openURL = [this](const std::string& url) { opened.push_back(url); };
        controller->prepareForRestart = [this]() -> QCoro::Task<Result<void, std::string>> {
            ++saves;
            // Read when the save runs, so a test can let one press fail and the next succeed.
            co_return saveResult;
        };
        controller->start();
    }

    std::unique_ptr<AppUpdateController> controller;
    ScriptedUpdater* updater = nullptr;
    int usageErrors = 0;
    int saves = 0;
    Result<void, std::string> saveResult = Result<void, std::string>();
    std::vector<std::string> opened;
    std::vector<UpdateChoice> replies;
    // An answer callback that notes each choice. An empty `replies` therefore means the controller
    // has not yet answered the updater.
    UpdateReply reply()
    {
        return [this](UpdateChoice choice) { replies.push_back(choice); };
    }
};

TEST(AppUpdateController, EnablementFollowsMarkerInstallationFeedAndKey)
{
    struct Case {
        UpdaterEnablement enablement;
        bool enabled;
    };
    // A marker, an installation, a key and an https feed are all needed; plain http passes for the
    // loopback address alone.
    const std::vector<Case> cases = {
        {{true, true, "https://updates.example/feed", "key"}, true},
        {{false, true, "https://updates.example/feed", "key"}, false},
        {{true, false, "https://updates.example/feed", "key"}, false},
        {{true, true, "http://updates.example/feed", "key"}, false},
        {{true, true, "ftp://updates.example/feed", "key"}, false},
        {{true, true, "https://updates.example/feed", ""}, false},
        {{true, true, "http://127.0.0.1:8080/feed", "key"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppUpdateController::isUpdaterEnabled(c.enablement), c.enabled) << c.enablement.feedURL;
    }
    testing::ensureShellTestApplication();
    // No factory is given here or below, so start() has to settle on its status text without
    // making an updater.
    AppUpdateController disabled(UpdaterEnablement{}, nullptr);
    disabled.start();
    EXPECT_EQ(disabled.statusText.peek(), "Automatic updates are unavailable in this build.");
    AppUpdateController packaged(UpdaterEnablement{true, true, "https://u.example/f", "key", true, false}, nullptr);
    packaged.start();
    EXPECT_FALSE(packaged.isConfigured.peek());
    EXPECT_EQ(packaged.statusText.peek(), "Zentrova was installed by the system’s package manager, which updates it.");
}

TEST(AppUpdateController, DownloadPercentage)
{
    ControllerFixture fixture;
    auto& c = *fixture.controller;
    c.showDownloadInitiated();
    c.showDownloadDidReceiveData(5000);
    EXPECT_EQ(c.downloadPercentage.peek(), 0); // no expected length yet
    // The length arrives after the first data, and the percentage is worked out again at once:
    // 5000 of 10000 is 50.
    c.showDownloadDidReceiveExpectedContentLength(10000);
    EXPECT_EQ(c.downloadPercentage.peek(), 50);
    c.showDownloadDidReceiveData(9000);
    EXPECT_EQ(c.downloadPercentage.peek(), 99); // more than expected stops at 99
    // 14000 bytes are counted by now. Adding the largest value would wrap round to a small number;
    // the count stops at the maximum instead.
    c.showDownloadDidReceiveData(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(c.receivedBytes(), std::numeric_limits<std::uint64_t>::max());
    // 100 is reached when extraction starts, not through received bytes, which stop at 99.
    c.showDownloadDidStartExtractingUpdate();
    EXPECT_EQ(c.downloadPercentage.peek(), 100);
}

TEST(AppUpdateController, CycleEndsAndUsageErrors)
{
    ControllerFixture fixture;
    EXPECT_EQ(fixture.updater->backgroundChecks, 1);
    // Finding nothing new arrives as an error too, but it gets a friendly text and is not counted
    // as a usage error.
    fixture.controller->didFinishUpdateCycle(UpdaterError{UpdaterError::noUpdateFound, "You’re up to date."});
    EXPECT_EQ(fixture.controller->statusText.peek(), "Zentrova is up to date.");
    EXPECT_EQ(fixture.usageErrors, 0);
    fixture.controller->didFinishUpdateCycle(UpdaterError{2, "The feed is gone."});
    EXPECT_EQ(fixture.controller->statusText.peek(), "Update check failed: The feed is gone.");
    EXPECT_EQ(fixture.usageErrors, 1);
}

TEST(AppUpdateController, FailedSaveKeepsThePendingAnswerAndTheButtonWorksAgain)
{
    ControllerFixture fixture;
    auto& c = *fixture.controller;
    c.showUpdateFound(UpdateItem{"0.2", false, std::nullopt}, 2, fixture.reply());
    EXPECT_EQ(c.readyVersion.peek(), std::optional<std::string>("0.2"));
    fixture.saveResult = Failure(std::string("The disk is full."));
    c.installUpdate();
    EXPECT_TRUE(waitUntil([&] { return !c.isInstalling.peek(); }, std::chrono::seconds(5)));
    EXPECT_EQ(c.statusText.peek(), "Could not save your workspace: The disk is full.");
    // The updater's question stays open after the failed save, which is what allows the second
    // press to answer it.
    EXPECT_TRUE(fixture.replies.empty());

    fixture.saveResult = Result<void, std::string>();
    c.installUpdate();
    c.installUpdate(); // a second press while saving does nothing
    EXPECT_TRUE(waitUntil([&] { return !fixture.replies.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(fixture.replies, std::vector<UpdateChoice>{UpdateChoice::install});
    // One failed save and one successful one; a third would mean the extra press had started its
    // own sequence.
    EXPECT_EQ(fixture.saves, 2);
    EXPECT_EQ(c.downloadPercentage.peek(), 100);
    EXPECT_EQ(c.statusText.peek(), "Restarting to install the update…");
}

TEST(AppUpdateController, InformationOnlyUpdatesOpenTheirLink)
{
    ControllerFixture fixture;
    auto& c = *fixture.controller;
    c.showUpdateFound(UpdateItem{"0.3", true, std::nullopt}, 0, fixture.reply());
    EXPECT_EQ(c.statusText.peek(), "This update requires a manual download, but its link is unavailable.");
    // There is nothing to install, so the updater is answered at once, without waiting for a
    // press.
    EXPECT_EQ(fixture.replies, std::vector<UpdateChoice>{UpdateChoice::dismiss});

    c.showUpdateFound(UpdateItem{"0.3", true, "https://example.org/get"}, 0, fixture.reply());
    // Answered again before the button is pressed; the press then just opens the link and starts
    // no installation.
    EXPECT_EQ(fixture.replies.size(), 2U);
    c.installUpdate();
    EXPECT_EQ(fixture.opened, std::vector<std::string>{"https://example.org/get"});
    EXPECT_FALSE(c.isInstalling.peek());
}

TEST(UpdateButtonStyle, ForegroundFollowsTheThemeColoursLuminance)
{
    struct Case {
        double red, green, blue;
        bool black;
    };
    // Equal channels have the luminance of one linearised channel, since the weights add up to 1.
    // The greys 0.5 and 0.46 thus fall on either side of the 0.179 threshold.
    const std::vector<Case> cases = {
        {1, 1, 1, true}, {0, 0, 0, false}, {0, 0, 1, false}, // luminance 0.0722
        {0.5, 0.5, 0.5, true}, // 0.214
        {0.46, 0.46, 0.46, false}, // 0.178
    };
    for (const auto& c : cases) {
        EXPECT_EQ(updateButtonUsesBlackText(c.red, c.green, c.blue), c.black)
            << c.red << " " << c.green << " " << c.blue;
    }
    EXPECT_NEAR(relativeLuminance(0, 0, 1), 0.0722, 1e-12);
    EXPECT_FALSE(luminanceTakesBlackText(0.179)); // exactly 0.179 is white
    EXPECT_TRUE(luminanceTakesBlackText(0.17901));
}

// The button's label is set in the caption size of the window or panel it sits in: larger at a larger
// text size, as the user sees it drawn.
TEST(DesktopUpdateButtonText, FollowsTheTextSizeOfItsWindow)
{
    testing::ensureShellTestApplication();
    // Declared before `root`, so it outlives the button, which refers to it and is deleted with
    // its parent.
    AppUpdateController updates(UpdaterEnablement{}, nullptr);
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* button = new DesktopUpdateButton(updates, HalvaneThemeColor{1, 1, 1}, "UPDATE", &root);
    layout->addWidget(button);
    root.resize(240, 60);
    // The height of the dark label drawn on the white fill.
    const auto inkHeight = [button] {
        const QImage picture = button->grab().toImage();
        // Start values that any dark pixel replaces. With none the result is minus the picture's
        // height, so an empty drawing fails the check for more than 4 rows instead of passing as a
        // small label.
        int top = picture.height();
        int bottom = -1;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (qGray(picture.pixel(x, y)) < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        return bottom - top + 1;
    };
    applyAppFontSize(root, AppFontSize::standard);
    const int standard = inkHeight();
    applyAppFontSize(root, AppFontSize::extraLarge);
    const int extraLarge = inkHeight();
    // Makes sure a label was drawn at all before the two heights are compared.
    ASSERT_GT(standard, 4);
    // Asks for a fifth more at least: a label 10 rows high must grow to 12.
    EXPECT_GE(extraLarge, standard * 1.2) << standard << " then " << extraLarge;
    EXPECT_EQ(button->height(), 32) << "the button keeps its height";
}

} // namespace softwareupdatetest
} // namespace quillfen
