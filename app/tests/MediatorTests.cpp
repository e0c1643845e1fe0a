#include "app/Mediator.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(MediatorTest, InitialiseFillsTheProgramFolderWithoutTrailingSeparator)
{
    EXPECT_EQ(Mediator::GetInstance(), nullptr);
    {
        Mediator mediator;
        EXPECT_EQ(Mediator::GetInstance(), &mediator);
        EXPECT_TRUE(mediator.GetProgramFolder().empty());

        ASSERT_NE(mediator.Initialize(), 0);
        const std::wstring expected = std::wstring(MEKTO_BINARY_DIR) + L"\\bin";
        EXPECT_EQ(CompareStringOrdinal(mediator.GetProgramFolder().c_str(), -1, expected.c_str(), -1, TRUE), CSTR_EQUAL)
            << "program folder differs from the build's program folder";
        EXPECT_NE(mediator.GetProgramFolder().back(), L'\\');
        EXPECT_EQ(mediator.GetProgramPath().rfind(mediator.GetProgramFolder() + L"\\", 0), 0u);
        EXPECT_EQ(::GetFileAttributesW(mediator.GetProgramPath().c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    }
    EXPECT_EQ(Mediator::GetInstance(), nullptr);
}

} // namespace
