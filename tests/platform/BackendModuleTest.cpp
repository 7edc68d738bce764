/*
 * Looks up functions in backend modules by name, and checks that a repeated lookup gives the same
 * address and that a missing module or symbol gives an error naming it.
 */
#include "platform/Modules/BackendModule.h"

#include <gtest/gtest.h>

namespace quillfen {

TEST(BackendModule, OpensABuiltModuleOnceAndExplainsWhatIsMissing)
{
    const auto first = backendModuleSymbol("quillfen-secretservice", "quillfenMakeSecretServiceKeychain");
    ASSERT_TRUE(first) << first.error();
    const auto again = backendModuleSymbol("quillfen-secretservice", "quillfenMakeSecretServiceKeychain");
    ASSERT_TRUE(again);
    EXPECT_EQ(first.value(), again.value());

    const auto missingModule = backendModuleSymbol("quillfen-no-such-backend", "anything");
    ASSERT_FALSE(missingModule);
    EXPECT_EQ(missingModule.error(), "The module quillfen-no-such-backend is not installed.");

    const auto missingSymbol = backendModuleSymbol("quillfen-secretservice", "noSuchFunction");
    ASSERT_FALSE(missingSymbol);
    EXPECT_NE(missingSymbol.error().find("noSuchFunction"), std::string::npos) << missingSymbol.error();

    // The function was found above in its own module, so this fails if lookups reach beyond the
    // module named.
    EXPECT_FALSE(backendModuleSymbol("quillfen-pocketsphinx", "quillfenMakeSecretServiceKeychain"))
        << "a symbol of another module is not found through this one";
}

} // namespace quillfen
