// SPDX-License-Identifier: GPL-2.0-or-later
// The one reader of source files: a file that changes size names both sizes the right way round,
// and whatever stands in a file's place is named for what it is without blocking.
#include "SourceStream.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace quenda::rec {
namespace {

class SourceReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quenda-reader-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string &name, size_t size)
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << std::string(size, 'q');
        return path;
    }

    std::string m_dir;
};

TEST_F(SourceReaderTest, ASizeChangeNamesTheNewSizeFirst)
{
    struct Case
    {
        const char *what;
        off_t now;
    };
    for (const Case c : {Case{"shrunk", 4096}, Case{"grown", 16384}}) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("datei", 8192);
        SourceReader reader(SourceSnapshot{path, 8192, {}, 0, 0});
        std::string error;
        ASSERT_TRUE(reader.Open(&error)) << error;
        ASSERT_EQ(truncate(path.c_str(), c.now), 0);
        char buffer[4096];
        EXPECT_EQ(reader.Read(buffer, sizeof buffer, &error), -1);
        EXPECT_NE(error.find("ihre Größe geändert (jetzt " + std::to_string(c.now) + " statt 8192 Bytes)"),
                  std::string::npos)
            << error;
    }
}

TEST_F(SourceReaderTest, WhatStandsInAFilesPlaceIsNamedWithoutBlocking)
{
    const std::string pipe = m_dir + "/rohr";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "\"/dev/zero\" ist keine normale Datei, sondern ein Gerät"},
        {pipe, "\"" + pipe + "\" ist keine normale Datei, sondern eine Pipe (FIFO)"},
        {m_dir, "\"" + m_dir + "\" ist ein Ordner, keine Datei."},
    };
    for (const auto &[path, text] : cases) {
        SCOPED_TRACE(path);
        // A pipe without a writer would hold a blocking open for ever: the open runs aside, and a
        // writer is let in to free it should it hang.
        auto opened = std::async(std::launch::async, [path = path] {
            SourceReader reader(SourceSnapshot{path, 100, {}, 0, 0});
            std::string error;
            return reader.Open(&error) ? std::string("geöffnet") : error;
        });
        if (opened.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the open blocked";
            close(open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        }
        const std::string error = opened.get();
        EXPECT_NE(error.find(text), std::string::npos) << error;
    }
}

} // namespace
} // namespace quenda::rec
