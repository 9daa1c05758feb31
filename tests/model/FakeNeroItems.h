// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "FakeNeroAPI.h"

#include <gtest/gtest.h>

namespace quenda::model::test {

using quenda::test::FakeNeroAPI;

// Binds the item calls of the recording library to the scripted one for one test and checks at
// its end that every item was freed once.
class FakeNeroItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = quenda::g_NeroApi;
        quenda::g_NeroApi = quenda::NeroApiTable{};
        FakeNeroAPI::BindItemFunctions(quenda::g_NeroApi);
        FakeNeroAPI::ResetItems();
    }

    void TearDown() override
    {
        EXPECT_EQ(FakeNeroAPI::Items().live, 0) << "library items leaked";
        EXPECT_EQ(FakeNeroAPI::Items().badFrees, 0) << "library items freed twice";
        FakeNeroAPI::ResetItems();
        quenda::g_NeroApi = m_saved;
    }

private:
    quenda::NeroApiTable m_saved;
};

} // namespace quenda::model::test
