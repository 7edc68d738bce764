#include "platform/LoginItem/FakeLoginItemService.h"
#include "platform/LoginItem/XdgAutostartLoginItemService.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillfen;
using namespace quillfen::testing;

namespace {

// Reads an Exec value back the way a desktop reads it: first the string escapes of the file, then
// the quoting of the command line. Returns the arguments.
std::vector<std::string> parseExec(const std::string& value)
{
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            unescaped += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next == 's' ? ' ' : next;
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false;
    bool started = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < unescaped.size()) {
                current += unescaped[++i];
            } else if (c == '"') {
                inQuotes = false;
            } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
                current += '%';
                ++i;
            } else {
                current += c;
            }
        } else if (c == '"') {
            inQuotes = true;
            started = true;
        } else if (c == ' ') {
            if (started) {
                arguments.push_back(current);
                current.clear();
                started = false;
            }
        } else {
            current += c;
            started = true;
        }
    }
    if (started) {
        arguments.push_back(current);
    }
    return arguments;
}

std::string execValue(const std::string& contents)
{
    const auto start = contents.find("\nExec=");
    const auto end = contents.find('\n', start + 1);
    return contents.substr(start + 6, end - start - 6);
}

} // namespace

TEST(XdgAutostartLoginItemService, RegisterWritesAnEntryThatRunsTheExecutableAndUnregisterRemovesIt)
{
    TemporaryDirectory home;
    const std::string folder = home.file("config/autostart");
    XdgAutostartLoginItemService service("/opt/quillfen/bin/quillfen", folder);
    EXPECT_EQ(service.status(), LoginItemStatus::notRegistered);

    ASSERT_TRUE(service.registerItem().ok());
    EXPECT_EQ(service.status(), LoginItemStatus::enabled);
    const std::string contents = readFile(folder + "/com.quillfen.Halvane.desktop");
    EXPECT_EQ(contents.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(contents.find("\nType=Application\n"), std::string::npos);
    EXPECT_EQ(parseExec(execValue(contents)), std::vector<std::string>{"/opt/quillfen/bin/quillfen"});

    ASSERT_TRUE(service.registerItem().ok()); // again: replaces the entry
    ASSERT_TRUE(service.unregisterItem().ok());
    EXPECT_EQ(service.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(fileExists(folder + "/com.quillfen.Halvane.desktop"));
    EXPECT_TRUE(service.unregisterItem().ok()); // nothing to remove is no failure
}

TEST(XdgAutostartLoginItemService, ExecQuotesEveryPathSoThatItReadsBackAsOneArgument)
{
    const std::string paths[] = {
        "/usr/bin/quillfen",
        "/home/a user/My Apps/quillfen",
        "/tmp/it's \"quoted\"/quill`fen`",
        "/tmp/$HOME/100%/back\\slash/%f",
        "/tmp/semi;colon&amp|pipe>(x)*?#~",
        "/tmp/tab\there/new\nline",
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const std::string value = XdgAutostartLoginItemService::quotedExecArgument(path);
        EXPECT_EQ(value.find('\n'), std::string::npos);
        EXPECT_EQ(parseExec(value), std::vector<std::string>{path});
        const std::string entry = XdgAutostartLoginItemService::entryContents(path);
        EXPECT_EQ(parseExec(execValue(entry)), std::vector<std::string>{path});
    }
}

TEST(XdgAutostartLoginItemService, StatusFollowsTheEntrysHiddenKeyAndAnUnknownExecutableIsNotFound)
{
    TemporaryDirectory folder;
    XdgAutostartLoginItemService service("/usr/bin/quillfen", folder.path());
    writeFile(service.entryPath(), "[Desktop Entry]\nType=Application\nExec=/usr/bin/quillfen\nHidden = true\n");
    EXPECT_EQ(service.status(), LoginItemStatus::notRegistered);
    writeFile(service.entryPath(), "[Desktop Entry]\nExec=x\n[Other Group]\nHidden=true\n");
    EXPECT_EQ(service.status(), LoginItemStatus::enabled);

    XdgAutostartLoginItemService unknown("", folder.path());
    EXPECT_EQ(unknown.status(), LoginItemStatus::notFound);
    const auto failed = unknown.registerItem();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Zentrova could not find its own program file.");
}

TEST(XdgAutostartLoginItemService, FailuresToWriteOrRemoveAreReportedAndChangeNothing)
{
    TemporaryDirectory root;
    // A file where the folder should be.
    writeFile(root.file("blocked"), "");
    XdgAutostartLoginItemService blocked("/usr/bin/quillfen", root.file("blocked/autostart"));
    const auto failed = blocked.registerItem();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message,
        "The folder “" + root.file("blocked/autostart") + "” could not be created: Not a directory.");
    EXPECT_EQ(blocked.status(), LoginItemStatus::notRegistered);

    // A folder in the entry's place cannot be removed as a file.
    XdgAutostartLoginItemService service("/usr/bin/quillfen", root.path());
    ::mkdir(service.entryPath().c_str(), 0700);
    const auto removal = service.unregisterItem();
    ASSERT_FALSE(removal.ok());
    EXPECT_EQ(
        removal.error().message.rfind("The login item “" + service.entryPath() + "” could not be removed: ", 0), 0u);
}

TEST(XdgAutostartLoginItemService, TheDefaultFolderFollowsXdgConfigHomeThenHome)
{
    {
        ScopedEnvironment config("XDG_CONFIG_HOME", "/x/config");
        EXPECT_EQ(XdgAutostartLoginItemService::defaultAutostartFolder(), "/x/config/autostart");
    }
    ScopedEnvironment home("HOME", "/home/someone");
    for (const std::optional<std::string>& config :
        {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("relative/config")}) {
        ScopedEnvironment variable("XDG_CONFIG_HOME", config);
        EXPECT_EQ(XdgAutostartLoginItemService::defaultAutostartFolder(), "/home/someone/.config/autostart");
    }
}

TEST(FakeLoginItemService, PlaysApprovalAndFailures)
{
    FakeLoginItemService service;
    service.statusAfterRegister = LoginItemStatus::requiresApproval;
    ASSERT_TRUE(service.registerItem().ok());
    EXPECT_EQ(service.status(), LoginItemStatus::requiresApproval);

    service.currentStatus = LoginItemStatus::enabled;
    service.unregisterFailure = LoginItemError{"Operation not permitted."};
    const auto failed = service.unregisterItem();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Operation not permitted.");
    EXPECT_EQ(service.status(), LoginItemStatus::enabled);
    EXPECT_EQ(service.calls, (std::vector<std::string>{"register", "status", "unregister", "status"}));
}
