// The image editor's worker: the checked import (size limits from the file and the header before any
// decoding, damaged files, orientation, colour profiles), the work folder with its one copy and
// session file, restoring, the export's refusals and its all-or-nothing replacement, and a session that
// survives the process being killed while it saves.
#include "Quillfen/ImageEditor/ImageEditorWorker.h"
#include "core/Uuid.h"
#include "platform/Pictures/HeifImageFile.h"

#include "tests/support/HeapPeak.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestPictures.h"
#include "tests/support/TestSupport.h"

#include <QColorSpace>
#include <QImage>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace quillfen {
namespace imageeditorworkertest {

namespace fs = std::filesystem;
using testing::fileExists;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

void ensureApplication()
{
    // Qt's "offscreen" platform draws without a display, so the tests can also run where no screen
    // is attached.
    testing::ensureWidgetApplication("imageeditor_tests", "offscreen");
}

// Works out the CRC-32 that PNG chunks carry, one bit at a time and without a table. The chunks
// built here need a correct checksum, or a reader could refuse them for that and not for the size
// or length under test.
std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    // The bytes must be read as unsigned: a signed char from 0x80 up would be sign-extended and
    // would flip the upper 24 bits of the register too.
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) {
            // The bracket 0u - (crc & 1u) is all ones when the lowest bit is set and zero
            // otherwise, so the polynomial is applied only for a set bit, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Gives the number's four bytes with the highest first, as PNG and the HEIF boxes store them: 8001
// is 0x1F41 and becomes 00 00 1F 41. The zero bytes stay in the string because it is built from a
// list of characters, not from a literal.
std::string bigEndian(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
        static_cast<char>(value)};
}

std::string pngChunk(const std::string& type, const std::string& data)
{
    // The length counts the data alone, while the checksum covers the type and the data but not
    // the length. A chunk is therefore always 12 bytes longer than its data.
    return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A PNG whose header claims a size; its pixel data is an empty stream.
std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    // The explicit length keeps the zero bytes, at which a plain literal would end. Two 4-byte
    // numbers and these 5 bytes make 13 bytes of header data.
    const std::string header = bigEndian(width) + bigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
    // The 8-byte signature and the 25-byte IHDR chunk (12 + 13) fill the first 33 bytes; the test
    // of the claimed chunk length inserts its own chunk at that offset.
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + pngChunk("IEND", "");
}

// Left half red, right half blue.
QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The division is whole, so a picture 64 wide has red in columns 0 to 31 and blue from
            // 32 on. Lossy formats blur that border, which is why the tests sample well away from
            // it.
            image.setPixelColor(x, y, x < width / 2 ? QColor(255, 0, 0) : QColor(0, 0, 255));
        }
    }
    return image;
}

// Lists the bare names directly inside a folder, without descending, as a sorted set that can be
// compared whole. A folder that cannot be opened gives an empty set and no exception, because the
// error code takes the failure.
std::set<std::string> entries(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Gives each test its own scratch folder and a worker on a work folder inside it. The order of the
// fields matters: work is computed from scratch and worker from work, and destruction runs the
// other way, so the worker goes before the folder.
struct Fixture {
    TemporaryDirectory scratch;
    // Only the path is set up here. The folder itself appears with the first import, and the
    // refusal test relies on its absence until then.
    std::string work = scratch.file("Halvane/ImageEditor");
    ImageEditorWorker worker{work};

    // Returns the full path it wrote, so that a call can stand directly as the argument of open().
    std::string write(const std::string& name, const std::string& bytes)
    {
        writeFile(scratch.file(name), bytes);
        return scratch.file(name);
    }
};

TEST(ImageEditorWorker, RefusesOversizedDamagedAndNonImageFilesBeforeDecoding)
{
    ensureApplication();
    Fixture f;
    // A sparse file one byte over the limit: refused from its size alone.
    const std::string huge = f.scratch.file("huge.png");
    {
        // The inner scope closes the stream, so the header is on disk before the file is grown and
        // opened.
        std::ofstream out(huge, std::ios::binary);
        out << pngHeaderOnly(10, 10);
    }
    // Growing adds only zeros after a well-formed 10 x 10 header, so nothing but the byte count
    // can make this file too large.
    fs::resize_file(huge, 100'000'001);
    const std::string jpeg = testing::encodedPicture(halves(64, 48), "jpeg", 90);
    struct Case {
        const char* name;
        std::string path;
        // Empty means that the error carries no failure of the editor's own, only the system's
        // message.
        std::optional<ImageEditorFailure> failure;
    };
    // The two middle sizes sit on either side of the limit: 8001 x 5000 is 40,005,000 pixels and
    // 8000 x 5000 is exactly 40,000,000. The second gets past the size test and fails only later,
    // for want of pixels, so its result is invalid and not tooLarge.
    const std::vector<Case> cases = {
        {"100,000 x 100,000 header", f.write("vast.png", pngHeaderOnly(100000, 100000)), ImageEditorFailure::tooLarge},
        {"8001 x 5000 header", f.write("over.png", pngHeaderOnly(8001, 5000)), ImageEditorFailure::tooLarge},
        // Exactly 40 megapixels passes the size test; this file has no pixels to decode.
        {"8000 x 5000 header", f.write("exact.png", pngHeaderOnly(8000, 5000)), ImageEditorFailure::invalid},
        {"100,000,001 bytes", huge, ImageEditorFailure::tooLarge},
        {"zero bytes", f.write("empty.png", ""), ImageEditorFailure::invalid},
        {"text", f.write("notes.png", "These are not pixels.\n"), ImageEditorFailure::invalid},
        {"JPEG cut in its header", f.write("cut.jpg", jpeg.substr(0, jpeg.size() / 3)), ImageEditorFailure::invalid},
        {"JPEG cut in its pixels", f.write("short.jpg", jpeg.substr(0, jpeg.size() - 60)), ImageEditorFailure::invalid},
        {"missing file", f.scratch.file("absent.png"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto opened = f.worker.open(c.path, true);
        // Stops the test on an unexpected success, since the next lines read error(), which only a
        // failed result has.
        ASSERT_FALSE(opened.ok()) << c.name;
        EXPECT_EQ(opened.error().failure, c.failure) << c.name << ": " << opened.error().description();
        if (!c.failure) {
            EXPECT_EQ(
                opened.error().description(), std::make_error_code(std::errc::no_such_file_or_directory).message());
        }
    }
    EXPECT_EQ(std::string(message(ImageEditorFailure::tooLarge)), "Choose an image up to 40 megapixels and 100 MB.");
    EXPECT_FALSE(fileExists(f.work)) << "nothing was imported, so no work folder";
    // Each case was opened with true, the importing form, so a refusal must leave the worker
    // without a picture as well as the disk without a folder.
    EXPECT_TRUE(f.worker.thumbnail().isNull());
}

// A file of a hundred bytes whose text chunk claims 2 GB is refused without the reader taking that
// memory (the heap counted while it opens); a real picture just under 40 megapixels, which the
// reader's own default limit would refuse, opens at full size.
TEST(ImageEditorWorker, AChunkClaimingGigabytesIsRefusedAndFortyMegapixelsOpen)
{
    ensureApplication();
    Fixture f;
    // The length of 28 is 7 letters, the zero byte after them and 20 letters of text; without it
    // the string would end at the zero.
    const std::string text("Comment\0claims two gigabytes", 28);
    // Offset 33 is the end of the IHDR chunk. The inserted chunk claims 0x7FFFFF00 (2,147,483,392)
    // bytes but holds 28, and its checksum is right for those 28, so the length is its one false
    // part.
    const std::string claiming
        = pngHeaderOnly(1, 1).insert(33, bigEndian(0x7FFFFF00u) + "tEXt" + text + bigEndian(crc32("tEXt" + text)));
    // The file comes to 105 bytes, so a large heap peak below could come only from believing the
    // claimed length.
    ASSERT_LT(claiming.size(), 150u);
    {
        const testing::HeapPeak heap;
        const auto opened = f.worker.open(f.write("claims.png", claiming), false);
        // The allowance is 512 MiB, about a quarter of the claimed length: ample for ordinary
        // decoding, yet exceeded at once if the claim were allocated.
        EXPECT_LT(heap.bytes(), 512LL << 20);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().failure, ImageEditorFailure::invalid);
    }

    QImage large(6300, 6300, QImage::Format_RGB888);
    // 6300 x 6300 is 39,690,000 pixels, just under the limit, but about 119 MB as raw RGB. One
    // flat colour compresses to far less, so the file also stays under the 100 MB limit.
    large.fill(QColor(40, 90, 160));
    const std::string path = f.scratch.file("large.png");
    ASSERT_TRUE(large.save(QString::fromStdString(path)));
    // Drops the 119 MB of pixels before the worker decodes the same picture again.
    large = QImage();
    const auto opened = f.worker.open(path, false);
    ASSERT_TRUE(opened.ok()) << opened.error().description();
    EXPECT_EQ(opened.value().width, 6300);
    EXPECT_EQ(opened.value().height, 6300);
    const QImage full = readUprightImage(path, 0);
    ASSERT_FALSE(full.isNull());
    EXPECT_EQ(full.size(), QSize(6300, 6300));
    // The last pixel shows that decoding reached the end of the picture, which the size alone
    // would not.
    EXPECT_EQ(full.pixelColor(6299, 6299), QColor(40, 90, 160));
}

TEST(ImageEditorWorker, ImportsOneCopyAndAFreshSessionAndReplacesThemOnTheNextImport)
{
    ensureApplication();
    Fixture f;
    const std::string first = f.write("first.png", testing::encodedPicture(halves(2400, 1200), "png"));
    const auto opened = f.worker.open(first, true);
    ASSERT_TRUE(opened.ok()) << opened.error().description();
    EXPECT_EQ(opened.value().width, 2400);
    EXPECT_EQ(opened.value().height, 1200);
    // The longer side is brought to 1600 and the other keeps the ratio: 2400 x 1200 times 2/3 is
    // 1600 x 800, while width and height still report the full picture.
    EXPECT_EQ(opened.value().thumbnail.size(), QSize(1600, 800));
    std::set<std::string> files = entries(f.work);
    ASSERT_EQ(files.size(), 2u);
    ASSERT_TRUE(files.count("session.json"));
    // The search cannot come back empty-handed: the folder was just shown to hold two names, and
    // only one of them is session.json.
    const std::string copy
        = *std::find_if(files.begin(), files.end(), [](const std::string& n) { return n != "session.json"; });
    EXPECT_TRUE(Uuid::fromString(copy).has_value());
    // Writing the parsed identifier out again gives its standard spelling, so a name in another
    // letter case would differ here although it parses.
    EXPECT_EQ(copy, Uuid::fromString(copy)->toString()) << "upper case";
    EXPECT_EQ(readFile(f.work + "/" + copy), readFile(first));
    const auto session = decodeImageEditorSession(readFile(f.work + "/session.json"));
    ASSERT_TRUE(session.ok());
    // The session names its copy by file name alone, without a folder, while the user's file is
    // kept as a file URL.
    EXPECT_EQ(session.value().source, copy);
    EXPECT_EQ(session.value().original, fileURLFromPath(first));
    EXPECT_EQ(session.value().recipe, ImageEditRecipe());

    // A second import replaces both.
    const std::string second = f.write("second.jpg", testing::encodedPicture(halves(40, 20), "jpeg"));
    ASSERT_TRUE(f.worker.open(second, true).ok());
    files = entries(f.work);
    EXPECT_EQ(files.size(), 2u);
    EXPECT_FALSE(files.count(copy));
    // The user's file is tracked apart from the copy: originalPath() follows the latest import,
    // while sourcePath() points into the work folder.
    EXPECT_EQ(f.worker.originalPath(), second);

    // When the session cannot be written the new copy goes and the earlier state stays.
    const std::string current = f.worker.sourcePath();
    fs::remove(f.work + "/session.json");
    // A folder with something in it cannot be replaced by a file, so the import gets as far as its
    // copy and then fails on the session.
    fs::create_directories(f.work + "/session.json/blocker");
    const auto failed = f.worker.open(first, true);
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(failed.error().failure.has_value()) << "a file system error, shown as it is";
    // Exactly the earlier copy and the blocking folder remain. A third name would be the failed
    // import's copy left behind.
    EXPECT_EQ(entries(f.work), std::set<std::string>({fs::path(current).filename().string(), "session.json"}));
    EXPECT_EQ(f.worker.sourcePath(), current);
    EXPECT_EQ(f.worker.originalPath(), second);
}

TEST(ImageEditorWorker, TurnsByTheStoredOrientationAndBringsProfiledColoursIntoSrgb)
{
    ensureApplication();
    Fixture f;
    // Stored 40 x 30, orientation 6 (turn clockwise to view): opens as 30 x 40, upright.
    const auto opened = f.worker.open(f.write("camera.jpg", testing::jpegWithOrientation(halves(40, 30), 6)), true);
    ASSERT_TRUE(opened.ok()) << opened.error().description();
    EXPECT_EQ(opened.value().width, 30);
    EXPECT_EQ(opened.value().height, 40);
    const QImage& upright = opened.value().thumbnail;
    ASSERT_EQ(upright.size(), QSize(30, 40));
    // The red left half is now the top.
    EXPECT_GT(upright.pixelColor(15, 5).red(), 200);
    // The border between the colours moves from column 20 to row 20, so rows 5 and 35 are both 15
    // pixels clear of it, and the limit of 200 leaves room for JPEG loss.
    EXPECT_GT(upright.pixelColor(15, 35).blue(), 200);

    // Mid grey in a linear-light profile is a lighter grey in sRGB.
    QImage linear(8, 8, QImage::Format_RGB888);
    linear.fill(QColor(128, 128, 128));
    // Setting the colour space only labels the pixels and leaves them at 128; the reader has to do
    // the conversion.
    linear.setColorSpace(QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Linear));
    const auto profiled = f.worker.open(f.write("linear.png", testing::encodedPicture(linear, "png")), true);
    ASSERT_TRUE(profiled.ok());
    // 128 / 255 is 0.502 of linear light, which the sRGB curve encodes as 0.737, or 188 of 255. A
    // reader that ignored the profile would give 128.
    EXPECT_NEAR(profiled.value().thumbnail.pixelColor(4, 4).green(), 188, 2);
}

// A HEIF (or AVIF) picture made from `image`.
std::string heifOf(Fixture& f, const QImage& image, const std::string& name)
{
    const std::string heif = f.scratch.file(name);
    testing::writeHeifPicture(image, heif);
    return heif;
}

// The same file claiming `width` x `height` in every image-size box: nothing else changes.
std::string claimingSize(Fixture& f, const std::string& path, std::uint32_t width, std::uint32_t height)
{
    std::string bytes = readFile(path);
    for (std::size_t at = bytes.find("ispe"); at != std::string::npos; at = bytes.find("ispe", at + 4)) {
        // An ispe box has its four-letter type, four bytes of version and flags, then width and
        // height, so the numbers start 8 bytes after the type. Eight bytes replace eight, which
        // keeps every box length and offset in the file valid.
        bytes.replace(at + 8, 8, bigEndian(width) + bigEndian(height));
    }
    // The width in the name keeps the claimed files apart. It also means the name ends in "-8000"
    // and no longer in ".heic".
    return f.write(fs::path(path).filename().string() + "-" + std::to_string(width), bytes);
}

TEST(ImageEditorWorker, ReadsHeifAndAvifPicturesThroughLibheif)
{
    ensureApplication();
    Fixture f;
    // A HEIF photo larger than the thumbnail: imported, its thumbnail bounded, its export full size.
    const std::string photo = heifOf(f, halves(1800, 900), "photo.heic");
    const auto opened = f.worker.open(photo, true);
    ASSERT_TRUE(opened.ok()) << opened.error().description();
    EXPECT_EQ(opened.value().width, 1800);
    EXPECT_EQ(opened.value().height, 900);
    const QImage& thumbnail = opened.value().thumbnail;
    // 1800 x 900 is scaled by 1600 / 1800, which puts the colour border at column 800; the samples
    // at 200 and 1400 are far from it, so the tight limits of 250 and 5 test the colour
    // conversion.
    ASSERT_EQ(thumbnail.size(), QSize(1600, 800));
    EXPECT_GT(thumbnail.pixelColor(200, 400).red(), 250);
    EXPECT_LT(thumbnail.pixelColor(200, 400).blue(), 5);
    EXPECT_GT(thumbnail.pixelColor(1400, 400).blue(), 250);
    EXPECT_LT(thumbnail.pixelColor(1400, 400).red(), 5);
    // Compared inside EXPECT_TRUE, so a mismatch prints the message and not the contents of two
    // binary files.
    EXPECT_TRUE(readFile(f.worker.sourcePath()) == readFile(photo)) << "the work copy is the HEIF file itself";
    const std::string exported = f.scratch.file("photo.png");
    ASSERT_TRUE(f.worker.exportImage({}, exported, 1800, false, 0.9).ok());
    EXPECT_EQ(QImage(QString::fromStdString(exported)).size(), QSize(1800, 900));

    // An AVIF picture.
    const auto avif = f.worker.open(heifOf(f, halves(64, 48), "picture.avif"), false);
    ASSERT_TRUE(avif.ok()) << avif.error().description();
    EXPECT_EQ(avif.value().thumbnail.size(), QSize(64, 48));
    EXPECT_GT(avif.value().thumbnail.pixelColor(8, 24).red(), 200);
    EXPECT_GT(avif.value().thumbnail.pixelColor(56, 24).blue(), 200);

    // The embedded profile is honoured: mid grey in a linear-light profile is a lighter grey in sRGB.
    QImage linear(8, 8, QImage::Format_RGB888);
    linear.fill(QColor(128, 128, 128));
    linear.setColorSpace(QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Linear));
    const auto profiled = f.worker.open(heifOf(f, linear, "linear.heic"), false);
    ASSERT_TRUE(profiled.ok()) << profiled.error().description();
    EXPECT_NEAR(profiled.value().thumbnail.pixelColor(4, 4).green(), 188, 2);

    // Sizes are checked from the file's boxes before decoding: over 40 megapixels, or over what libheif
    // itself agrees to read, is too large; a picture that is not what its brand says is invalid.
    const std::string small = heifOf(f, halves(64, 48), "small.heic");
    const std::string bytes = readFile(small);
    // Taken before the refusals, all of which use the importing form: if one of them succeeded,
    // this path would change.
    const std::string current = f.worker.sourcePath();
    struct Case {
        const char* name;
        std::string path;
        ImageEditorFailure failure;
    };
    // 8000 x 5001 is 40,008,000 pixels, one row too many. 50,000 x 50,000 is 2,500,000,000, more
    // than a signed 32-bit number holds, so the product has to be formed in a wider type to be
    // seen as too large.
    const std::vector<Case> cases = {
        {"8000 x 5001 claimed", claimingSize(f, small, 8000, 5001), ImageEditorFailure::tooLarge},
        {"50,000 x 50,000 claimed", claimingSize(f, small, 50000, 50000), ImageEditorFailure::tooLarge},
        {"cut short", f.write("cut.heic", bytes.substr(0, bytes.size() - 40)), ImageEditorFailure::invalid},
        {"brand only", f.write("brand.heic", bytes.substr(0, 32)), ImageEditorFailure::invalid},
    };
    for (const Case& c : cases) {
        const auto refused = f.worker.open(c.path, true);
        ASSERT_FALSE(refused.ok()) << c.name;
        EXPECT_EQ(refused.error().failure, c.failure) << c.name << ": " << refused.error().description();
    }
    EXPECT_EQ(f.worker.sourcePath(), current) << "a refused picture changes nothing";
    // Two names also show that the AVIF and the linear picture, opened with false, put no copy of
    // their own in the work folder.
    EXPECT_EQ(entries(f.work).size(), 2u) << "the photo's copy and the session";
}

TEST(ImageEditorWorker, RecognisesHeifAndAvifByTheirBrands)
{
    // Builds an ftyp box: its size, its type, the major brand, a four-byte version left at zero,
    // then the compatible brands of four bytes each. With two compatible brands the size is 8 + 8
    // + 8 = 24.
    const auto box = [](const std::string& major, const std::vector<std::string>& compatible) {
        std::string brands = major + std::string(4, '\0');
        for (const std::string& brand : compatible) {
            brands += brand;
        }
        return bigEndian(static_cast<std::uint32_t>(8 + brands.size())) + "ftyp" + brands;
    };
    EXPECT_TRUE(looksLikeHeif(box("heic", {"mif1", "heic"})));
    EXPECT_TRUE(looksLikeHeif(box("avif", {"mif1", "miaf"})));
    // The major brand is not enough here; the file is accepted for the mif1 in its compatible
    // list.
    EXPECT_TRUE(looksLikeHeif(box("MA1B", {"mif1"}))) << "a generic HEIF picture under another major brand";
    EXPECT_FALSE(looksLikeHeif(box("isom", {"iso2", "avc1", "mp41"}))) << "a movie";
    EXPECT_FALSE(looksLikeHeif(box("qt  ", {"qt  "})));
    // Brands past the end of the box do not count.
    EXPECT_FALSE(looksLikeHeif(box("isom", {}) + "mif1mif1mif1"));
    // The major brand takes bytes 8 to 11, so a cut after 11 bytes leaves three letters of it,
    // which must not be read as a brand.
    EXPECT_FALSE(looksLikeHeif(box("heic", {}).substr(0, 11)));
    EXPECT_FALSE(looksLikeHeif(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(24, '\0')));
}

// A link in the session file's place (to a file of the user's) is never written through: the session
// takes the link's place as a file of its own, the file it led to stays as it was, and the next start
// restores from the session.
TEST(ImageEditorWorker, ALinkInPlaceOfTheSessionFileIsReplacedNeverWrittenThrough)
{
    ensureApplication();
    Fixture f;
    // The work folder would otherwise not exist before the first import, and the link has to be in
    // place by then.
    fs::create_directories(f.work);
    fs::create_directories(f.scratch.file("elsewhere"));
    const std::string target = f.scratch.file("elsewhere/session.json");
    writeFile(target, "{}");
    fs::create_symlink(target, f.work + "/session.json");

    ASSERT_TRUE(f.worker.open(f.write("picture.png", testing::encodedPicture(halves(60, 40), "png")), true).ok());
    ImageEditRecipe recipe;
    recipe.exposure = 1;
    ASSERT_TRUE(f.worker.saveSession(recipe).ok());
    // symlink_status looks at the entry itself; status would follow a link and report on its
    // target.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(f.work + "/session.json")));
    EXPECT_EQ(readFile(target), "{}");
    // A new worker on the same folder has nothing but the files to go by, as after a restart.
    const auto restored = ImageEditorWorker(f.work).restoreSession();
    ASSERT_TRUE(restored.ok()) << restored.error().description();
    EXPECT_EQ(restored.value().recipe, recipe);
}

TEST(ImageEditorWorker, RestoresTheSessionAndRefusesBrokenOnes)
{
    ensureApplication();
    Fixture f;
    // Saving without a picture counts as success and writes nothing, so a caller need not check
    // first.
    EXPECT_TRUE(f.worker.saveSession(ImageEditRecipe()).ok()) << "nothing to save before an image";
    EXPECT_FALSE(fileExists(f.work + "/session.json"));

    const std::string picture = f.write("picture.png", testing::encodedPicture(halves(60, 40), "png"));
    ASSERT_TRUE(f.worker.open(picture, true).ok());
    ImageEditRecipe recipe;
    recipe.exposure = 1;
    recipe.turns = 3;
    ImageEditRecipe broken = recipe;
    broken.turns = 7;
    // The recipe is checked before anything is written, so a recipe that could not be restored
    // never replaces a good session.
    EXPECT_EQ(f.worker.saveSession(broken).error().failure, ImageEditorFailure::invalid);
    ASSERT_TRUE(f.worker.saveSession(recipe).ok());

    ImageEditorWorker restarted(f.work);
    const auto restored = restarted.restoreSession();
    ASSERT_TRUE(restored.ok()) << restored.error().description();
    EXPECT_EQ(restored.value().recipe, recipe);
    EXPECT_EQ(restored.value().image.width, 60);
    EXPECT_EQ(restarted.originalPath(), picture);
    EXPECT_EQ(fs::path(restarted.sourcePath()).parent_path(), fs::path(f.work));

    const std::string session = readFile(f.work + "/session.json");
    // Overwrites the session file and restores with a new worker each time, so no case sees the
    // state of the one before. The good text stays in session for the cases to start from.
    const auto restoreWith = [&](const std::string& text) {
        writeFile(f.work + "/session.json", text);
        return ImageEditorWorker(f.work).restoreSession();
    };
    nlohmann::json escaping = nlohmann::json::parse(session);
    // The source must be a bare file name. Both a step up and a subfolder are invalid, so a
    // session cannot lead the worker to a file outside its folder.
    escaping["source"] = "../picture.png";
    EXPECT_EQ(restoreWith(escaping.dump()).error().failure, ImageEditorFailure::invalid);
    escaping["source"] = "sub/picture.png";
    EXPECT_EQ(restoreWith(escaping.dump()).error().failure, ImageEditorFailure::invalid);
    // Spaces after the JSON change nothing but its length, so the two cases differ only in size:
    // 2,000,001 bytes are refused and 2,000,000 still load.
    EXPECT_EQ(restoreWith(session + std::string(2'000'001 - session.size(), ' ')).error().failure,
        ImageEditorFailure::tooLarge);
    EXPECT_TRUE(restoreWith(session + std::string(2'000'000 - session.size(), ' ')).ok());
    nlohmann::json noMarks = nlohmann::json::parse(session);
    // A recipe without its marks is refused and not filled in with an empty list.
    noMarks["recipe"].erase("marks");
    EXPECT_FALSE(restoreWith(noMarks.dump()).ok());
    fs::remove(f.work + "/session.json");
    const auto missing = ImageEditorWorker(f.work).restoreSession();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().description(), std::make_error_code(std::errc::no_such_file_or_directory).message());
}

TEST(ImageEditorWorker, ExportsWithoutMetadataAndNeverOverwritesTheOriginal)
{
    ensureApplication();
    Fixture f;
    QImage source = halves(80, 40);
    source.setText(QStringLiteral("Comment"), QStringLiteral("private note"));
    const std::string original = f.write("original.png", testing::encodedPicture(source, "png"));
    // Shows that the note is readable in the original's bytes; otherwise not finding it in the
    // export would prove nothing.
    ASSERT_NE(readFile(original).find("private note"), std::string::npos);
    EXPECT_EQ(f.worker.exportImage({}, f.scratch.file("early.png"), 100, false, 0.9).error().failure,
        ImageEditorFailure::invalid);
    ASSERT_TRUE(f.worker.open(original, true).ok());

    ImageEditRecipe recipe;
    recipe.flipX = true;
    const std::string png = f.scratch.file("out/edited.png");
    // The exports have a folder to themselves, so that its listing at the end shows any temporary
    // file left beside them.
    fs::create_directories(f.scratch.file("out"));
    ASSERT_TRUE(f.worker.exportImage(recipe, png, 40, false, 0.9).ok());
    const QImage written(QString::fromStdString(png));
    EXPECT_EQ(written.size(), QSize(40, 20));
    EXPECT_GT(written.pixelColor(2, 10).blue(), 200) << "flipped";
    EXPECT_TRUE(written.textKeys().isEmpty());
    // The raw bytes are searched too, since the note could be present in a form that Qt does not
    // list as a text key.
    EXPECT_EQ(readFile(png).find("private note"), std::string::npos);

    const std::string jpeg = f.scratch.file("out/edited.jpg");
    ASSERT_TRUE(f.worker.exportImage(recipe, jpeg, 80, true, 0.5).ok());
    EXPECT_EQ(QImage(QString::fromStdString(jpeg)).size(), QSize(80, 40));
    EXPECT_EQ(readFile(jpeg).substr(0, 2), "\xFF\xD8");

    // Gives an empty value on success, and also for an error that carries no failure, so each
    // check below names the failure it expects.
    const auto failure = [&](const std::string& destination, int width) {
        const auto result = f.worker.exportImage(recipe, destination, width, false, 0.9);
        return result.ok() ? std::optional<ImageEditorFailure>() : result.error().failure;
    };
    fs::create_symlink(original, f.scratch.file("link.png"));
    EXPECT_EQ(failure(original, 40), ImageEditorFailure::invalid);
    // The link has another name but leads to the original, so comparing paths as text would not
    // catch it.
    EXPECT_EQ(failure(f.scratch.file("link.png"), 40), ImageEditorFailure::invalid);
    EXPECT_EQ(failure(f.work + "/export.png", 40), ImageEditorFailure::invalid);
    // Widths outside 1 to 16,000 are reported as tooLarge, zero included.
    EXPECT_EQ(failure(png, 0), ImageEditorFailure::tooLarge);
    EXPECT_EQ(failure(png, 16001), ImageEditorFailure::tooLarge);
    EXPECT_EQ(readFile(original), testing::encodedPicture(source, "png"));

    // A destination that cannot be replaced (a folder with something in it) stays, and no temporary
    // file is left beside it.
    fs::create_directories(f.scratch.file("out/taken.png/inside"));
    EXPECT_EQ(failure(f.scratch.file("out/taken.png"), 40), ImageEditorFailure::render);
    EXPECT_TRUE(fs::is_directory(f.scratch.file("out/taken.png/inside")));
    for (const std::string& name : entries(f.scratch.file("out"))) {
        // rfind with position 0 looks only at the start of the name and gives 0 when it begins
        // with the prefix.
        EXPECT_NE(name.rfind(".halvane-", 0), 0u) << name;
    }
}

TEST(ImageEditorWorker, ASessionKilledWhileSavingRestoresWhole)
{
    ensureApplication();
    Fixture f;
    ASSERT_TRUE(f.worker.open(f.write("p.png", testing::encodedPicture(halves(30, 20), "png")), true).ok());
    // A large recipe makes each write long enough to be cut.
    ImageEditRecipe big;
    ImageMarkup stroke;
    stroke.kind = "Pen";
    // The digits alone come to 9000 x 22, or 198,000 characters, yet the session must stay within
    // the 2,000,000 bytes that a restore accepts.
    stroke.points.assign(9000, {0.123456789, 0.987654321});
    big.marks = {stroke};
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    // The pipe is made before the fork so that both processes hold its ends, and the picture is
    // opened before it so that the child can save at once.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipes[0]);
        for (int i = 0;; ++i) {
            ImageEditRecipe recipe = big;
            // Neighbouring saves differ, so the file really changes each time, and either value is
            // a valid result after the kill.
            recipe.exposure = (i % 2) ? 1 : -1;
            if (!f.worker.saveSession(recipe).ok()) {
                // _exit ends the child without running the exit handlers or flushing the buffers
                // it inherited from the test process. The loop has no other way out, so the child
                // never goes on into the checks below.
                _exit(3);
            }
            const char tick = 1;
            if (write(pipes[1], &tick, 1) != 1) {
                _exit(4);
            }
        }
    }
    // While the parent held a write end open, read would wait for ever if the child died; with it
    // closed, read returns 0 and the test fails at once.
    close(pipes[1]);
    char ticks[25];
    std::size_t got = 0;
    // A read may return fewer bytes than asked, so they are added up. After 25 ticks at least 25
    // saves are complete, and the kill falls at whatever point the child has reached since.
    while (got < sizeof ticks) {
        const ssize_t n = read(pipes[0], ticks + got, sizeof ticks - got);
        ASSERT_GT(n, 0);
        got += static_cast<std::size_t>(n);
    }
    kill(child, SIGKILL);
    int status = 0;
    // Waiting makes sure the child is gone, so nothing still writes to the folder when the session
    // is restored.
    waitpid(child, &status, 0);
    close(pipes[0]);
    // Tells the kill apart from a child that had already left with code 3 or 4 because a save or a
    // tick failed.
    EXPECT_TRUE(WIFSIGNALED(status));

    const auto restored = ImageEditorWorker(f.work).restoreSession();
    ASSERT_TRUE(restored.ok()) << restored.error().description();
    EXPECT_EQ(restored.value().recipe.marks, big.marks);
    // Which save was the last is unknown, so both signs pass. An untouched recipe has neither
    // value and would show that the saves were lost.
    EXPECT_EQ(std::abs(restored.value().recipe.exposure), 1);
}

} // namespace imageeditorworkertest
} // namespace quillfen
