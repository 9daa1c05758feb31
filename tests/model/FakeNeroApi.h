// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "NeroAPITable.h"

#include <gtest/gtest.h>
#include <set>

namespace quenda::model::test {

// Stands in for the recording library's item calls and keeps book of every item, so that a test
// sees each leak (live items at the end) and each double free.
class FakeNeroApi
{
public:
    static NERO_ISO_ITEM *NewItem(const char *name);
    static int Live() { return static_cast<int>(s_live.size()); }
    static bool IsLive(const NERO_ISO_ITEM *item) { return s_live.count(const_cast<NERO_ISO_ITEM *>(item)) != 0; }

    static std::set<NERO_ISO_ITEM *> s_live;
    static int s_frees;
    static int s_copies;
    static int s_badFrees;
};

// Installs the fake table for one test and checks at its end that every item was freed once.
class FakeNeroApiTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

private:
    quenda::NeroApiTable m_saved;
};

} // namespace quenda::model::test
