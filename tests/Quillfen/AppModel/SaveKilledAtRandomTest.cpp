// A program killed (SIGKILL, as by the out-of-memory killer or a hard log-out) while it saves leaves each
// stored file whole: a writer saves one generation after another in a loop and is killed at a random
// moment, and what is read back afterwards is the generation last saved or the one being written.
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/SynthStudio/SynthStudioSession.h"
#include "Quillfen/VideoEditor/Model/VideoEditorProjectArchive.h"
#include "platform/Audio/SoundFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace quillfen {
namespace {

// One kind of stored file: how generation `n` is saved into `folder`, and which generation reads back
// (none when the file does not read).
struct StoredFile {
    const char* name;
    std::function<void(const std::string& folder, int n)> save;
    std::function<std::optional<int>(const std::string& folder)> reload;
};

VideoEditorProjectArchive projectsOfGeneration(int n)
{
    VideoEditorSavedProject project = VideoEditorSavedProject::empty("generation " + std::to_string(n), Date::now());
    // Clips with waveforms, so that a save takes long enough to be killed inside.
    for (int i = 0; i < 40; ++i) {
        VideoEditorSavedClip clip;
        clip.id = Uuid::random();
        clip.sourcePath = "/home/user/Videos/clip" + std::to_string(i) + ".mp4";
        clip.title = "clip " + std::to_string(i);
        clip.sourceDuration = 10;
        clip.waveformPeaks = std::vector<float>(600, 0.125f * static_cast<float>(n % 8));
        project.clips.push_back(clip);
    }
    return VideoEditorProjectArchive{1, project.id, {project}};
}

const std::vector<StoredFile>& storedFiles()
{
    static const std::vector<StoredFile> files = {
        {"video projects",
            [](const std::string& folder, int n) {
                if (!VideoEditorProjectStore(folder).save(projectsOfGeneration(n)))
                    std::_Exit(3);
            },
            [](const std::string& folder) -> std::optional<int> {
                const auto archive
                    = decodeVideoEditorProjectArchive(testing::readFile(VideoEditorProjectStore(folder).archivePath()));
                if (!archive || archive.value().projects.size() != 1)
                    return std::nullopt;
                return std::stoi(archive.value().projects.front().name.substr(std::string("generation ").size()));
            }},
        {"studio session",
            [](const std::string& folder, int n) {
                SynthStudioSnapshot snapshot;
                // The tempo and length change with each generation, among the values a session may hold;
                // the generation itself is carried by the imprint's blend, which holds a million of them.
                snapshot.document.bpm = 60 + n % 100;
                snapshot.document.bars = std::array{1, 2, 4, 8}[static_cast<std::size_t>(n / 100 % 4)];
                snapshot.document.imprintBlend = n / 1e6;
                snapshot.document.tracks.resize(SynthStudioSnapshot::trackCount);
                if (!snapshot.write(folder + "/Session.quilloop", SoundFiles::system()))
                    std::_Exit(3);
            },
            [](const std::string& folder) -> std::optional<int> {
                const auto loaded = SynthStudioSnapshot::load(folder + "/Session.quilloop", SoundFiles::system());
                if (!loaded)
                    return std::nullopt;
                return static_cast<int>(std::lround(loaded.value().document.imprintBlend * 1e6));
            }},
        {"settings",
            [](const std::string& folder, int n) {
                static std::unique_ptr<SettingsStore> store;
                if (!store) {
                    auto opened = SettingsStore::open(SettingsStore::standardDomain, folder);
                    if (!opened)
                        std::_Exit(3);
                    store = std::move(opened).value();
                }
                store->setValue("generation", n);
                store->setValue("desktopNote", std::string(20000, static_cast<char>('a' + n % 26)));
                if (!store->synchronize())
                    std::_Exit(3);
            },
            [](const std::string& folder) -> std::optional<int> {
                const std::string file = SettingsStore::filePath(folder, SettingsStore::standardDomain);
                if (!testing::fileExists(file))
                    return std::nullopt;
                auto opened = SettingsStore::openReadOnly(SettingsStore::standardDomain, folder);
                if (!opened || !opened.value()->stringValue("desktopNote"))
                    return std::nullopt;
                const int n = static_cast<int>(opened.value()->integerValue("generation"));
                if (*opened.value()->stringValue("desktopNote") != std::string(20000, static_cast<char>('a' + n % 26)))
                    return std::nullopt; // a note of another generation: a torn file
                return n;
            }},
    };
    return files;
}

TEST(SaveKilledAtRandomTest, EachFileReadsBackAsTheLastOrTheNextGeneration)
{
    std::mt19937 random(20261218);
    for (const StoredFile& stored : storedFiles()) {
        SCOPED_TRACE(stored.name);
        testing::TemporaryDirectory folder;
        ::chmod(folder.path().c_str(), 0700);
        int next = 0;
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            int pipes[2];
            ASSERT_EQ(::pipe(pipes), 0);
            const int first = next;
            const pid_t writer = ::fork();
            ASSERT_GE(writer, 0);
            if (writer == 0) {
                ::close(pipes[0]);
                for (int n = first;; ++n) {
                    stored.save(folder.path(), n);
                    // Reported once the save has returned.
                    if (::write(pipes[1], &n, sizeof n) != sizeof n)
                        std::_Exit(4);
                }
            }
            ::close(pipes[1]);
            // The first round lets a save finish, so that an old file exists; later rounds kill anywhere.
            const auto wait
                = std::chrono::microseconds(round == 0 ? 200000 : std::uniform_int_distribution<int>(0, 40000)(random));
            std::this_thread::sleep_for(wait);
            ::kill(writer, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(writer, &status, 0), writer);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with status " << WEXITSTATUS(status);
            std::optional<int> reported;
            int n = 0;
            while (::read(pipes[0], &n, sizeof n) == sizeof n) {
                reported = n;
            }
            ::close(pipes[0]);
            const int saved = reported.value_or(first - 1);
            const std::optional<int> read = stored.reload(folder.path());
            if (saved < 0 && !read) {
                continue; // killed before anything was ever saved
            }
            ASSERT_TRUE(read.has_value()) << "the file does not read after a kill during generation " << saved + 1;
            EXPECT_TRUE(*read == saved || *read == saved + 1)
                << "read generation " << *read << ", last saved " << saved;
            next = *read + 1;
        }
    }
}

} // namespace
} // namespace quillfen
