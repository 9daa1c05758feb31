// SPDX-License-Identifier: GPL-2.0-or-later
// The burn counter written back into a project file that a person wrote or a newer Quenda saved:
// the file differs from before in the counter's value alone, byte for byte, or stays untouched.
#include "FileBytes.h"
#include "ProjectFile.h"
#include "XmlDocument.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quenda::model::test {

namespace {

// Everything Quenda reads, in another order, with comments, a processing instruction, CRLF line
// ends, a byte order mark, references, single quotes and what a newer version might add.
QByteArray HandWritten(const QByteArray &counterElement)
{
    // The counter element is spliced between fixed text, so the before and after files of a case
    // differ only where the two counterElement arguments differ. The decoy counter inside the
    // leading comment and the one under Zukunft must keep their value 1 and 99, which the
    // byte-for-byte comparison checks.
    QByteArray text =
        "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>\n"
        "<!-- Wöchentliche Sicherung, von Hand geschrieben. <ProjectBurnCounter value=\"1\"/> -->\n"
        "<?quenda-hinweis bleibt?>\n"
        "<QuendaProject type=\"1\" name=\"hand.qpr\" xmlns:z=\"urn:zukunft\" z:version=\"9\">\n"
        "  <TitleSettings>\n"
        "    <TitleDateDay value=\"2\"/><TitleDateMonth value=\"1\"/><TitleDateYear value=\"2024\"/>\n"
        "    <TitleDateType value=\"0\"/><TitleDateFormat value=\"0\"/><IsTitleDateAdded value=\"false\"/>\n"
        "    <TitleCounterMinLength value=\"3\"/><TitleCounterIncrement value=\"1\"/>\n"
        "    <TitleCounterValue value=\"0\"/><TitleCounterStart value=\"1\"/>\n"
        "    <IsTitleCounterAdded value=\"true\"/><DiskName value=\"Sicherung &amp; Co &#x2014; Grüße\"/>\n"
        "  </TitleSettings>\n"
        "  <NeroCreateIsoTrackExFlags><BNCITEF_RELAX_JOLIET value=\"false\"/><BNCITEF_USE_JOLIET value=\"true\"/>"
        "<BNCITEF_USE_MODE2 value=\"false\"/></NeroCreateIsoTrackExFlags>\n"
        "  <Zukunft z:art=\"neu\"><ProjectBurnCounter value=\"99\"/><Tief><Tiefer/></Tief></Zukunft>\n"
        "  <GeneralProjectSettings z:extra=\"ja\">\n"
        "    <!-- der Zähler der Brennvorgänge -->\n"
        "    <MultiSessionType value=\"2\"/><CreationDate day=\"2\" month=\"1\" year=\"2024\"/>\n" +
        counterElement +
        "\n"
        "    <ImportedSessionStamp value=\"\"/><Device speed=\"maximum\" name=\"\"/>\n"
        "    <NumberOfCopies value=\"1\"/><MediumType value=\"0\"/><Unbekannt>Text <![CDATA[<roh>]]></Unbekannt>\n"
        "  </GeneralProjectSettings>\n"
        "  <NeroBurningFlags><BNBF_BUF_UNDERRUN_PROT value=\"true\"/><BNBF_DAO value=\"false\"/>"
        "<BNBF_VERIFY value=\"false\"/><BNBF_CLOSE_SESSION value=\"true\"/><BNBF_DISABLE_EJECT value=\"false\"/>"
        "<BNBF_WRITE value=\"true\"/><BNBF_SIMULATE value=\"false\"/></NeroBurningFlags>\n"
        "  <ProjectTree><dir name=\"Fotos\"><file path=\"/nirgends/bild.jpg\" name=\"bild.jpg\" z:neu=\"1\"/>"
        "</dir></ProjectTree>\n"
        "</QuendaProject>\n"
        "<!-- Ende -->\n";
    // The replacement runs on the whole spliced text, so the newline appended after counterElement
    // also becomes CRLF and the before and after files get identical line ends.
    return text.replace("\n", "\r\n");
}

// Each test gets its own temporary directory, which is removed again with the fixture.
class ModelProjectCounter : public ::testing::Test
{
protected:
    // Holds the project files the cases write; its lifetime is the test's.
    QTemporaryDir m_dir;
};

TEST_F(ModelProjectCounter, OnlyTheCounterValueChangesByteForByte)
{
    // One rewrite: the file as written, how far the counter moves and the exact bytes expected
    // afterwards.
    struct Case
    {
        const char *what;
        QByteArray before;
        int32_t advance;
        QByteArray after;
    };
    // Traces: ' 41 ' plus 1 gives ' 42 ', keeping the spaces inside the quotes, the single quotes
    // and the other attributes. 9 plus 2 gives 11, so the value may grow by a digit while the
    // closing tag stays put. The references "&#52;&#49;" read as 41, and 41 plus 1 is written back
    // as a plain "42", so the references themselves are not kept. The last case takes the
    // fixture's counter from 0 to 1.
    const Case cases[] = {
        {"hand-written, spaces and single quotes",
         HandWritten("    <ProjectBurnCounter   z:alt=\"x\"  value = ' 41 '  notiz=\"z&#228;hlt\"/>"), 1,
         HandWritten("    <ProjectBurnCounter   z:alt=\"x\"  value = ' 42 '  notiz=\"z&#228;hlt\"/>")},
        {"hand-written, open and close tag, two more",
         HandWritten("    <ProjectBurnCounter value=\"9\"><!-- x --></ProjectBurnCounter>"), 2,
         HandWritten("    <ProjectBurnCounter value=\"11\"><!-- x --></ProjectBurnCounter>")},
        {"value written as references", HandWritten("<ProjectBurnCounter value=\"&#52;&#49;\"/>"), 1,
         HandWritten("<ProjectBurnCounter value=\"42\"/>")},
        {"as Quenda writes it", ReadAll(QStringLiteral(QUENDA_MODEL_FIXTURES_DIR "/empty-tree.qpr")), 1,
         ReadAll(QStringLiteral(QUENDA_MODEL_FIXTURES_DIR "/empty-tree.qpr"))
             .replace("<ProjectBurnCounter value=\"0\"/>", "<ProjectBurnCounter value=\"1\"/>")},
    };
    // One path is reused for every case; WriteAll replaces its content each time.
    const QString path = m_dir.filePath(QStringLiteral("hand.qpr"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Guards the table itself: a case whose expected bytes equal its input would pass even if
        // nothing were written.
        ASSERT_NE(c.before, c.after);
        WriteAll(path, c.before);
        // Sets an unusual mode so the check below shows the rewritten file keeps the permissions
        // it had, rather than ending up with a new file's defaults.
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QFile::Permissions permissions = QFile::permissions(path);
        // Stays -1 if the call throws; the failure is then reported, and the reread comparison
        // below fails as well.
        int32_t counter = -1;
        try {
            // An XmlError becomes a test failure carrying its message, so the remaining checks
            // still run for this case.
            counter = AdvanceProjectFileCounter(path, c.advance);
        } catch (const platform::XmlError &error) {
            ADD_FAILURE() << qPrintable(error.message());
        }
        EXPECT_EQ(ReadAll(path), c.after);
        EXPECT_EQ(QFile::permissions(path), permissions);
        int32_t type = 0;
        // The value returned must equal what a complete read of the rewritten file finds, so the
        // return value and the file agree.
        EXPECT_EQ(ReadProjectFile(path, &type)->ProjectBurnCounter(), counter);
    }
}

TEST_F(ModelProjectCounter, AnUnclearCounterLeavesTheFileUntouched)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *reason; // part of the message
    };
    // Each case makes the counter ambiguous or unreadable: two counters, two settings elements, a
    // value-exact companion, no counter, a non-number, a declared encoding other than UTF-8, or an
    // unclosed element. For the encoding case, mid(3) first drops the three byte order mark bytes
    // so only the declaration names the encoding.
    const Case cases[] = {
        {"two counters", HandWritten("<ProjectBurnCounter value=\"1\"/><ProjectBurnCounter value=\"2\"/>"),
         "mehr als ein"},
        {"two settings elements",
         HandWritten("<ProjectBurnCounter value=\"1\"/>")
             .replace("<ProjectTree>", "<GeneralProjectSettings/><ProjectTree>"),
         "mehr als ein"},
        {"a companion", HandWritten("<ProjectBurnCounter value=\"1\" value-exact=\"1\"/>"), "value-exact"},
        {"no counter", HandWritten("<Anderes value=\"1\"/>"), "ProjectBurnCounter"},
        {"not a number", HandWritten("<ProjectBurnCounter value=\"eins\"/>"), "eins"},
        {"another encoding",
         HandWritten("<ProjectBurnCounter value=\"1\"/>").mid(3).replace("encoding='utf-8'", "encoding='ISO-8859-1'"),
         "ISO-8859-1"},
        {"broken XML", HandWritten("<ProjectBurnCounter value=\"1\">"), "Zeile"},
    };
    // Like the test above, one path is rewritten for each case.
    const QString path = m_dir.filePath(QStringLiteral("unklar.qpr"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, c.bytes);
        try {
            AdvanceProjectFileCounter(path, 1);
            // Reached only when the call returned normally, which counts as a failure here.
            ADD_FAILURE() << "no error";
        } catch (const platform::XmlError &error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.reason))) << qPrintable(error.message());
            // Besides the reason, every message must name the file's path.
            EXPECT_TRUE(error.message().contains(path)) << qPrintable(error.message());
        }
        // In every refusal the file keeps its exact bytes, so nothing may be written before the
        // counter is known to be clear.
        EXPECT_EQ(ReadAll(path), c.bytes);
    }
}

} // namespace

} // namespace quenda::model::test
