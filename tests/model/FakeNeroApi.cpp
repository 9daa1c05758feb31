// SPDX-License-Identifier: GPL-2.0-or-later
#include "FakeNeroApi.h"

#include <cstdlib>
#include <cstring>

namespace quenda::model::test {

// The set holds every item made by NewItem that has not been freed yet. SetUp clears the set and
// the three counters for each test.
std::set<NERO_ISO_ITEM *> FakeNeroApi::s_live;
int FakeNeroApi::s_frees = 0;
int FakeNeroApi::s_copies = 0;
int FakeNeroApi::s_badFrees = 0;

namespace {

void FakeFree(NERO_ISO_ITEM *item)
{
    if (!item)
        return;
    // erase returns 0 for a pointer that is not in the set. That covers both a foreign pointer and
    // a second free.
    if (FakeNeroApi::s_live.erase(item) == 0) {
        // Not ours or freed before: count it and leave the memory alone.
        ++FakeNeroApi::s_badFrees;
        return;
    }
    ++FakeNeroApi::s_frees;
    std::free(item->longFileName);
    std::free(item->longSourceFilePath);
    std::free(item);
}

// Only the name, data length and directory flag are carried over. The copy is a new live item, so
// it needs its own free.
NERO_ISO_ITEM *FakeCopy(const NERO_ISO_ITEM *item)
{
    ++FakeNeroApi::s_copies;
    NERO_ISO_ITEM *copy = FakeNeroApi::NewItem(item->longFileName);
    copy->dataLength = item->dataLength;
    copy->isDirectory = item->isDirectory;
    return copy;
}

} // namespace

NERO_ISO_ITEM *FakeNeroApi::NewItem(const char *name)
{
    // calloc zeroes every field that is not set below. FakeFree later releases the duplicated name
    // and source path with free().
    auto *item = static_cast<NERO_ISO_ITEM *>(std::calloc(1, sizeof(NERO_ISO_ITEM)));
    item->longFileName = name ? strdup(name) : nullptr;
    item->itemSize = sizeof(NERO_ISO_ITEM);
    s_live.insert(item);
    return item;
}

void FakeNeroApiTest::SetUp()
{
    m_saved = quenda::g_NeroApi;
    // The table is blanked first, so only the free and copy calls are bound and every other entry
    // is empty.
    quenda::g_NeroApi = quenda::NeroApiTable{};
    quenda::g_NeroApi.NeroFreeIsoItem = &FakeFree;
    quenda::g_NeroApi.NeroCopyIsoItem = &FakeCopy;
    FakeNeroApi::s_live.clear();
    FakeNeroApi::s_frees = 0;
    FakeNeroApi::s_copies = 0;
    FakeNeroApi::s_badFrees = 0;
}

void FakeNeroApiTest::TearDown()
{
    EXPECT_EQ(FakeNeroApi::Live(), 0) << "library items leaked";
    EXPECT_EQ(FakeNeroApi::s_badFrees, 0) << "library items freed twice";
    for (NERO_ISO_ITEM *item : FakeNeroApi::s_live)
        FakeFree(item);
    // The table saved in SetUp is restored, so later tests see the library calls they had before.
    quenda::g_NeroApi = m_saved;
}

} // namespace quenda::model::test
