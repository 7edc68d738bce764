/*
 * Drives the router with tool calls and checks the reply, the work done and the activity signal. A
 * call first has its route, module and command checked; layout commands then go to the model,
 * wallpaper commands to the designer, and the rest to the handler registered for the module.
 * RouterFixture joins a fake model, a registry and the router, and its handlers record what they
 * receive. Tests compare the reply text with the model's log of activity and operations, so a
 * refusal that had already changed something would show up.
 */
#include "AIControlTestSupport.h"

#include "Quillfen/AIControl/AIAppControlNames.h"
#include "Quillfen/AIControl/AIAppControlRouter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillfen {
namespace routertest {

using aicontroltesting::await;
using aicontroltesting::FakeAppControlModel;
using aicontroltesting::object;

// Builds a control_app call. Module and command are optional so that tests can leave either out,
// and missing arguments stay distinct from an empty object until the router handles them.
AIWorkspaceToolCall control(std::optional<std::string> module, std::optional<std::string> command,
    std::optional<AIJSONValue::Object> arguments = std::nullopt)
{
    AIWorkspaceToolCall call;
    call.action = AIWorkspaceToolCall::Action::controlApp;
    call.module = std::move(module);
    call.command = std::move(command);
    call.arguments = std::move(arguments);
    return call;
}

// The "reply: " prefix keeps a successful answer from passing for a refusal with the same words.
std::string description(const AIAppControlRouter::Reply& reply)
{
    return reply ? "reply: " + reply.value() : errorDescription(reply.error());
}

// A registry whose calculator and podcast handlers echo what reached them.
struct RouterFixture {
    RouterFixture()
    {
        const auto echo = [this](std::string route) {
            // A coroutine lambda keeps its captures in the closure, not in the coroutine frame, so
            // the registered handler has to outlive the call that is running. The route label in
            // the answer tells which registration was used.
            return [this, route](const AIModuleCommand& command) -> QCoro::Task<AIModuleCommandResult> {
                received.push_back(command);
                co_return route + " " + command.commandKey;
            };
        };
        registry.registerModuleCommands(DesktopModule::calculator, echo("calculator"));
        // Podcasts get separate chat and voice handlers, while the calculator above gets one for
        // both. Tests rely on that difference to see which variant a call reaches.
        registry.registerModuleCommands(DesktopModule::podcasts, echo("podcasts chat"), echo("podcasts voice"));
        registry.registerScopeText(
            AIAppDataScope::weather, [](const AIAppDataCaptureContext&) { return std::string("Weather text"); });
    }

    // Waits for the coroutine to finish, so a test can look at the model and the received commands
    // straight after the call.
    AIAppControlRouter::Reply run(AIWorkspaceToolCall call)
    {
        return await(router.performAppToolCall(std::move(call)));
    }

    // The model and the registry come before the router because members are initialised in the
    // order of declaration and the router is built from both. Handlers are registered after that,
    // in the constructor body or in a test, and still take effect. The handlers also hold a
    // pointer to the fixture, so it must stay where it was created.
    FakeAppControlModel model;
    AIAppControlRegistry registry;
    AIAppControlRouter router{model, registry};
    std::vector<AIModuleCommand> received;
};

// Module names are trimmed and matched without regard to case, but a separator is not dropped:
// "SystemMetrics" is known and "system_metrics" isn't. Command words are lowered, and spaces and
// hyphens become underscores one for one, so two spaces in "Clear  All" give two underscores.
// Modules without commands of their own answer with a fixed sentence, whatever the command.
TEST(AIAppControlRouter, ModuleNamesAndCommandsAreNormalisedBeforeRouting)
{
    struct Case {
        std::string module;
        std::string command;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"calculator", "Digit", "reply: calculator digit"},
        {" Calculator \n", "toggle-sign", "reply: calculator toggle_sign"},
        {"CALCULATOR", "Clear  All", "reply: calculator clear__all"},
        {"Podcasts", "Play-Episode", "reply: podcasts chat play_episode"},
        {"podcasts", "play episode", "reply: podcasts chat play_episode"},
        {"system_metrics", "status", "Invalid app action: unknown module 'system_metrics'"},
        {"SystemMetrics", "status",
            "reply: CPU, memory, and disk is available through read_app_data and has no additional interactive "
            "controls."},
        {"tides", "refresh",
            "reply: Tides is a live read-only module; use its presentation controls or read_app_data."},
        {"imageEditor", "crop",
            "reply: Image Editor supports presentation controls. Import, crop, adjustments, markup and export are "
            "available locally in its workspace."},
        {"video editor", "play", "Invalid app action: unknown module 'video editor'"},
        {"chess", "play", "Invalid app action: unknown module 'chess'"},
        // A module whose commands are not registered answers with the same refusal.
        {"notes", "append", "Invalid app action: unknown module 'notes'"},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each row keeps the activity log down to one call.
        RouterFixture f;
        EXPECT_EQ(description(f.run(control(c.module, c.command))), c.expected) << c.module << " / " << c.command;
        // The signal is raised once and lowered once, for refused calls too. A path that returned
        // without lowering it would leave a lone true.
        EXPECT_EQ(f.model.activity, (std::vector<bool>{true, false})) << c.module;
    }
}

TEST(AIAppControlRouter, ModuleAliasTable)
{
    const std::vector<std::pair<std::string, std::optional<DesktopModule>>> cases{
        {"notes", DesktopModule::notepad},
        {"Tasks", DesktopModule::todoList},
        {"todo", DesktopModule::todoList},
        {"dj", DesktopModule::djDeck},
        {"synth", DesktopModule::synthesizer},
        {"recorder", DesktopModule::audioRecorder},
        {"video", DesktopModule::videoEditor},
        {"audio-editor", DesktopModule::audioClipEditor},
        {"session", DesktopModule::temperature},
        {"todolist", DesktopModule::todoList},
        {"TodoList", DesktopModule::todoList},
        {"VIDEOEDITOR", DesktopModule::videoEditor},
        {"aiChat", DesktopModule::aiChat},
        {"todo_list", std::nullopt},
        {"video_editor", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, module] : cases) {
        const auto resolved = desktopModuleFromAIModuleName(name);
        if (module) {
            ASSERT_TRUE(resolved) << name;
            EXPECT_EQ(resolved.value(), *module) << name;
        } else {
            ASSERT_FALSE(resolved) << name;
            // The refusal quotes the name from the call, so the sender can see which word was not
            // understood.
            EXPECT_EQ(resolved.error(), AIAppControlError::invalid("unknown module '" + name + "'"));
        }
    }
    // Trimming comes with the change of separators: the space in front and the newline behind
    // disappear instead of turning into underscores.
    EXPECT_EQ(aiCommandKey("Dera Dovodov"), "dera_dovodov");
    EXPECT_EQ(aiCommandKey(" full-desktop\n"), "full_desktop");
}

TEST(AIAppControlRouter, RefusalsBeforeAnyWork)
{
    RouterFixture f;
    AIWorkspaceToolCall write;
    write.action = AIWorkspaceToolCall::Action::writeFile;
    // The route is checked before the signal goes up, which is why the log stays empty here,
    // whereas the refusals in the table below come after it and leave a raised and lowered pair.
    EXPECT_EQ(description(f.run(write)), "Invalid app action: unsupported tool route");
    EXPECT_TRUE(f.model.activity.empty()) << "the signal is not raised for a route the router does not take";

    // A module or command made up of whitespace is treated like one that was left out, with the
    // same text. It never gets as far as the lookup of unknown names.
    const std::vector<std::pair<AIWorkspaceToolCall, std::string>> cases{
        {control(std::nullopt, "show"), "The app action requires 'module'."},
        {control(" \n\t", "show"), "The app action requires 'module'."},
        {control("calculator", std::nullopt), "The app action requires 'command'."},
        {control("calculator", "  "), "The app action requires 'command'."},
    };
    for (const auto& [call, expected] : cases) {
        RouterFixture g;
        EXPECT_EQ(description(g.run(call)), expected);
        EXPECT_EQ(g.model.activity, (std::vector<bool>{true, false}));
        EXPECT_TRUE(g.received.empty());
    }
}

// The signal must come down on both ways out of a handler: a returned failure, which becomes the
// reply, and an exception, which passes through the router to the caller.
TEST(AIAppControlRouter, ActivityIsLoweredOnceWhenAHandlerFailsOrThrows)
{
    RouterFixture f;
    f.registry.registerModuleCommands(
        DesktopModule::clock, [](const AIModuleCommand&) -> QCoro::Task<AIModuleCommandResult> {
            co_return Failure(AIAppControlError::unavailable("The clock is resting."));
        });
    EXPECT_EQ(description(f.run(control("clock", "configure"))), "The clock is resting.");
    EXPECT_EQ(f.model.activity, (std::vector<bool>{true, false}));

    // The fixture is used twice, so the log is emptied; otherwise it would hold the pairs of both
    // calls.
    f.model.activity.clear();
    // Registering again for the same module replaces the earlier handler.
    f.registry.registerModuleCommands(
        DesktopModule::clock, [](const AIModuleCommand&) -> QCoro::Task<AIModuleCommandResult> {
            throw std::runtime_error("handler fault");
            // Never reached, but needed: without a co_return the lambda would not be a coroutine,
            // and the exception would leave the plain call instead of the task being awaited.
            co_return std::string();
        });
    EXPECT_THROW(f.run(control("clock", "configure")), std::runtime_error) << "the error reaches the caller unchanged";
    EXPECT_EQ(f.model.activity, (std::vector<bool>{true, false}));
}

TEST(AIAppControlRouter, ArgumentsReachTheHandlerAndVoiceCallsTheirVariant)
{
    RouterFixture f;
    EXPECT_EQ(description(f.run(control("calculator", "digit"))), "reply: calculator digit");
    ASSERT_EQ(f.received.size(), 1U);
    EXPECT_TRUE(f.received[0].arguments.empty()) << "absent arguments are an empty object";

    // Hostile but well-formed arguments pass through untouched; the handler decides.
    AIJSONValue deep = AIJSONValue::number(1);
    // Wraps the number in 200 nested arrays, which tests depth; the array below tests size with
    // 100,000 strings of 100 characters, about ten million in all.
    for (int i = 0; i < 200; ++i) {
        deep = AIJSONValue::array({deep});
    }
    AIJSONValue::Array huge(100000, AIJSONValue::string(std::string(100, 'x')));
    const AIJSONValue::Object arguments{{"deep", deep}, {"huge", AIJSONValue::array(huge)}};
    EXPECT_EQ(description(f.run(control("calculator", "digit", arguments))), "reply: calculator digit");
    // Compares the whole object, so a dropped, shortened or reordered element anywhere in it would
    // fail the test.
    EXPECT_EQ(f.received.back().arguments, arguments);

    // Members the router does not read are ignored.
    AIWorkspaceToolCall extra = control("calculator", "equals");
    extra.path = "/etc/passwd";
    extra.content = "rm -rf";
    // The fixture has a text registered for this scope, yet the answer still comes from the
    // calculator: the action and the module decide the route.
    extra.scope = "weather";
    EXPECT_EQ(description(f.run(extra)), "reply: calculator equals");

    // Declared before the call because the callback holds a reference to it and is used again
    // after the reply has arrived.
    std::vector<std::string> statuses;
    const auto voice = await(f.router.performVoiceAppToolCall(
        control("podcasts", "play"), {}, [&statuses](const std::string& text) { statuses.push_back(text); }));
    EXPECT_EQ(description(voice), "reply: podcasts voice play");
    // The handler learns from the context that the call came by voice, and gets the caller's own
    // status callback with it. Calling the stored copy and finding the text in the list proves the
    // connection.
    EXPECT_EQ(f.received.back().context.route, AIAppControlContext::Route::voice);
    ASSERT_TRUE(f.received.back().context.reportStatus);
    f.received.back().context.reportStatus("Voice · searching");
    EXPECT_EQ(statuses, std::vector<std::string>{"Voice · searching"});
    // Without a voice variant the chat handler serves the voice session.
    EXPECT_EQ(description(await(f.router.performVoiceAppToolCall(control("calculator", "clear")))),
        "reply: calculator clear");
}

TEST(AIAppControlRouter, LayoutCommandsAnswerWithTheStatusLine)
{
    RouterFixture f;
    // Starts the module on the right, so that the status line shows a side that was set here and
    // the later move to the left is a visible change.
    f.model.sides[DesktopModule::weather] = DesktopSide::right;
    struct Case {
        std::string command;
        std::string arguments;
        std::string expected;
        std::vector<std::string> operations;
    };
    // The rows share one fixture and build on each other, so their order matters: "compact"
    // follows full desktop and leaves it, and the moves after "hide" still report a hidden module.
    // Expanding or going full screen shows the module first. Hiding twice is accepted and gives
    // the same reply. For "move", a blank side counts as missing, but an empty "before" is looked
    // up and refused as an unknown module.
    const std::vector<Case> cases{
        {"show", "{}", "reply: Local weather: visible, right, compact.", {"show weather"}},
        {"expand", "{}", "reply: Local weather: visible, right, expanded.", {"show weather", "expand weather"}},
        {"Full-Desktop", "{}", "reply: Local weather: visible, right, dera dovodov.", {"show weather", "full weather"}},
        {"compact", "{}", "reply: Local weather: visible, right, compact.", {"collapse weather", "exit full"}},
        {"hide", "{}", "reply: Local weather: hidden, right, compact.", {"hide weather"}},
        {"hide", "{}", "reply: Local weather: hidden, right, compact.", {"hide weather"}},
        {"move", R"({"side":" Left "})", "reply: Local weather: hidden, left, compact.", {"move weather left"}},
        {"move", R"({"side":"right","before":"Clock"})", "reply: Local weather: hidden, right, compact.",
            {"move weather right before clock"}},
        {"move", "{}", "The app action requires 'side'.", {}},
        {"move", R"({"side":"   "})", "The app action requires 'side'.", {}},
        {"move", R"({"side":7})", "Invalid app action: 'side' must be a string", {}},
        {"move", R"({"side":"up"})", "Invalid app action: side must be left or right", {}},
        {"move", R"({"side":"left","before":""})", "Invalid app action: unknown module ''", {}},
        {"move", R"({"side":"left","before":" moonbase "})", "Invalid app action: unknown module 'moonbase'", {}},
        {"move", R"({"side":"left","before":["clock"]})", "Invalid app action: 'before' must be a string", {}},
    };
    for (const Case& c : cases) {
        // Only the log is cleared between rows; visibility, side and size carry over to the next
        // one.
        f.model.operations.clear();
        EXPECT_EQ(description(f.run(control("weather", c.command, object(c.arguments.c_str())))), c.expected)
            << c.command << " " << c.arguments;
        // Refused moves expect an empty list: side and "before" are both checked before the model
        // is touched, so a bad "before" doesn't leave the module on the new side.
        EXPECT_EQ(f.model.operations, c.operations) << c.command << " " << c.arguments;
    }
    // Layout commands come before the module's own: "show" to the image editor moves the dashboard.
    EXPECT_EQ(description(f.run(control("imageEditor", "show"))), "reply: Image Editor: visible, left, compact.");
}

TEST(AIAppControlRouter, WallpaperCommandsGoToTheDesigner)
{
    RouterFixture f;
    // Without a designer the wallpaper has no special standing, and its name is refused like that
    // of a module that doesn't exist.
    EXPECT_EQ(description(f.run(control("wallpaper", "show"))), "Invalid app action: unknown module 'wallpaper'")
        << "no designer registered";

    std::vector<std::string> commands;
    // The designer consists of two functions. The first gets the command, its arguments and the
    // current configuration, and returns the next configuration or a refusal; the second describes
    // a configuration for the reply. Storing the result is left to the router, which is why the
    // write count can be checked on the model.
    f.registry.registerWallpaperDesigner(
        AIWallpaperDesigner{[&commands](const std::string& key, const AIJSONValue::Object&,
                                const DesktopAnimatedWallpaperConfiguration& now)
                                -> Result<DesktopAnimatedWallpaperConfiguration, AIAppControlError> {
                                commands.push_back(key);
                                if (key == "generate") {
                                    return Failure(AIAppControlError::invalid("layers must hold 1...6 objects"));
                                }
                                // Starts from a copy of the current configuration, so a command
                                // changes just the fields it is about.
                                DesktopAnimatedWallpaperConfiguration next = now;
                                next.isEnabled = key == "show";
                                return next;
                            },
            [](const DesktopAnimatedWallpaperConfiguration& configuration) {
                return std::string(configuration.isEnabled ? "enabled" : "disabled");
            }});
    // Spaces, hyphens, underscores and capitals are all accepted in the wallpaper's name, unlike
    // in module names, where an underscore makes the name unknown.
    for (const char* module :
        {"Animated Wallpaper", "animated-wallpaper", "animated_wallpaper", "animatedWallpaper", "WALLPAPER"}) {
        EXPECT_EQ(description(f.run(control(module, "Show"))), "reply: Wallpaper saved locally. enabled") << module;
    }
    EXPECT_TRUE(f.model.wallpaper.isEnabled);
    // Remembers the count reached so far, so the check below holds however many writes the earlier
    // calls made.
    const int writes = f.model.wallpaperWrites;
    EXPECT_EQ(
        description(f.run(control("wallpaper", "generate"))), "Invalid app action: layers must hold 1...6 objects");
    EXPECT_EQ(f.model.wallpaperWrites, writes) << "nothing is stored when the designer refuses";
    // Confirms that the refusal came from the designer and that the command had reached it, and
    // was not turned away earlier by the router.
    EXPECT_EQ(commands.back(), "generate");
}

} // namespace routertest
} // namespace quillfen
