// SPDX-License-Identifier: GPL-2.0-or-later
#include "Image.h"

#include "FileDialog.h"
#include "MessageRecorder.h"
#include "NumericFields.h"
#include "SettingsTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quenda;
using settings::TImage_fr;

namespace {

class ImageTest : public ::testing::Test
{
protected:
    // Writes a small file at imagePath so that the path check sees an existing image.
    void SetUp() override
    {
        // A failed ASSERT here aborts the test before the fixture is used.
        ASSERT_TRUE(dir.isValid());
        imagePath = dir.filePath("backup.iso");
        QFile file(imagePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("image");
    }
    TImage_fr &Frame()
    {
        if (!frame) {
            frame = std::make_unique<TImage_fr>(&host, &recorders);
            frame->show();
        }
        return *frame;
    }
    // Uses a key press so the combo reports a user change. Down moves from 0 to 1 and Up moves
    // back, so the combo must sit at the other index.
    void PickMedium(int medium)
    {
        frame->MediumType_cb->setFocus();
        QTest::keyClick(frame->MediumType_cb, medium == 1 ? Qt::Key_Down : Qt::Key_Up);
    }

    QTemporaryDir dir;
    QString imagePath;
    test::FakeRecorders recorders;
    test::FakeHost host;
    std::unique_ptr<TImage_fr> frame;
};

TEST_F(ImageTest, BurnHandsTheChoicesToTheEngineAndMovesOn)
{
    TImage_fr &f = Frame();
    // Building the frame reads the drive list once, for medium 0.
    EXPECT_EQ(recorders.readDriveLists, std::vector<int>{0});
    EXPECT_EQ(f.Device_cb->currentText(), recorders.cdWriter->Caption);
    f.ImagePath_ed->setText(imagePath);
    f.DeviceSpeed_cb->setCurrentIndex(2);
    test::Click(f.NBF_VERIFY_cbx);
    test::TypeInto(f.NumberOfCopies_se, "1500");
    test::Click(f.Burn_bu);
    // 1500 exceeds the bound of 999 and is clamped on Burn; the clamped value is what gets handed
    // over.
    EXPECT_EQ(f.NumberOfCopies_se->RawText(), "999");
    ASSERT_EQ(recorders.selectCalls.size(), 1u);
    EXPECT_EQ(recorders.selectCalls[0].first, recorders.cdWriter);
    // Here the second value is true, unlike the express frame, because the burn follows at once.
    EXPECT_TRUE(recorders.selectCalls[0].second); // the burn follows at once
    EXPECT_EQ(recorders.imageVerify, true);
    EXPECT_EQ(recorders.imagePath, imagePath);
    EXPECT_EQ(recorders.imageMedium, 0);
    EXPECT_EQ(recorders.imageCopies, 999);
    // The speed handed over is the chosen index, 2.
    EXPECT_EQ(recorders.speed, 2);
    EXPECT_EQ(host.calls, QStringList{"next:Image_fr"});
}

TEST_F(ImageTest, BadInputIsReportedAndTheFrameKeepsIt)
{
    test::MessageRecorder messages;
    // No CD recorder at all but a DVD one.
    recorders.devices.clear();
    // Only a DVD-capable device remains, so the CD list is empty.
    recorders.dvdWriter = recorders.Add(test::MakeDevice("DVD", 3, false, true, {"8x"}));
    TImage_fr &f = Frame();
    EXPECT_EQ(f.Device_cb->count(), 0);
    EXPECT_FALSE(f.DeviceSpeed_cb->isEnabled());

    test::TypeInto(f.NumberOfCopies_se, "drei");
    test::Click(f.Burn_bu);
    test::TypeInto(f.NumberOfCopies_se, "3");
    // The empty path, a directory and a missing file each get the same missing-path error.
    for (const QString &path : {QString(), dir.path(), dir.filePath("fehlt.iso")}) {
        f.ImagePath_ed->setText(path);
        test::Click(f.Burn_bu);
    }
    f.ImagePath_ed->setText(imagePath);
    test::Click(f.Burn_bu);

    const QString missing = "Der eingegeben Pfad für das Image existiert nicht. Bitte überprüfen Sie den Pfad, um "
                            "weitergehen zu können.";
    // The order of the messages shows the check order: copies first, then the path, then the
    // recorder.
    EXPECT_EQ(
        messages.Texts(),
        (QStringList{"Sie haben ein unerlaubtes Zeichen in das Feld Anzahl der Kopien geschrieben. Dieses Feld "
                     "lässt nur nummerische Werte zu. Bitte besseren Sie den Wert aus.",
                     missing, missing, missing, "Bitte wählen Sie einen Rekorder aus, um fortfahren zu können."}));
    for (const auto &request : messages.requests)
        EXPECT_EQ(request.type, platform::TMsgDlgType::mtError);
    // The frame keeps what was typed, and nothing reaches the host or the engine.
    EXPECT_EQ(f.ImagePath_ed->text(), imagePath);
    EXPECT_EQ(f.NumberOfCopies_se->value(), 3);
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_TRUE(recorders.selectCalls.empty());
    EXPECT_FALSE(recorders.imagePath.has_value());
}

TEST_F(ImageTest, MediumSwitchKeepsADvdCapableRecorderElseTakesTheFirst)
{
    TImage_fr &f = Frame();
    f.Device_cb->setCurrentIndex(recorders.IndexOfMediumRecorder(engine::mtCD, recorders.dvdWriter));
    f.Device_cbChange();
    // The DVD writer picked on CD is kept on DVD; the list is read again for medium 1 and holds
    // two entries.
    PickMedium(1);
    EXPECT_EQ(recorders.readDriveLists, (std::vector<int>{0, 1}));
    EXPECT_EQ(f.Device_cb->count(), 2);
    EXPECT_EQ(f.Device_cb->currentText(), recorders.dvdWriter->Caption);
    EXPECT_EQ(f.DeviceSpeed_cb->currentText(), "Maximum");

    PickMedium(0);
    // Index 0 is the CD-only writer.
    f.Device_cb->setCurrentIndex(0); // the CD-only writer
    f.Device_cbChange();
    EXPECT_EQ(f.DeviceSpeed_cb->count(), 3);
    PickMedium(1);
    // That writer cannot write DVD, so the switch falls back to the first entry, the DVD writer.
    EXPECT_EQ(f.Device_cb->currentIndex(), 0);
    EXPECT_EQ(f.Device_cb->currentText(), recorders.dvdWriter->Caption);
}

TEST_F(ImageTest, ImageRecorderHasNoSpeedAndHandsMinusOne)
{
    TImage_fr &f = Frame();
    f.Device_cb->setCurrentIndex(recorders.IndexOfMediumRecorder(engine::mtCD, recorders.imageRecorder));
    f.Device_cbChange();
    EXPECT_FALSE(f.DeviceSpeed_cb->isEnabled());
    EXPECT_EQ(f.DeviceSpeed_cb->count(), 0);
    f.ImagePath_ed->setText(imagePath);
    test::Click(f.Burn_bu);
    // The image recorder has no speeds and hands -1.
    EXPECT_EQ(recorders.speed, -1);
}

TEST_F(ImageTest, BrowseAsksForAnImageFileAndBackLeavesWithoutHandingOver)
{
    std::vector<platform::FileDialogRequest> asked;
    std::optional<QString> answer = imagePath;
    // Replaces the file dialog with this lambda. answer is captured by reference, so resetting it
    // changes the next reply.
    platform::ScopedFileDialogResponder responder([&](const platform::FileDialogRequest &request) {
        asked.push_back(request);
        return answer;
    });
    TImage_fr &f = Frame();
    test::Click(f.SearchForFile_bu);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Imagedatei öffnen");
    // The filter offers ISO and Nero image files.
    EXPECT_EQ(platform::ConvertFileFilter(asked[0].filter), "ISO Imagedateien (*.iso);;Nero Imagedateien (*.nrg)");
    EXPECT_EQ(f.ImagePath_ed->text(), imagePath);
    // An empty answer stands for Cancel, and the path already in the field stays.
    answer.reset(); // cancelled: the path stays
    test::Click(f.SearchForFile_bu);
    EXPECT_EQ(f.ImagePath_ed->text(), imagePath);

    test::Click(f.Back_bu);
    EXPECT_EQ(host.calls, QStringList{"previous:Image_fr"});
    // Back asks for the previous frame without handing any image path to the engine.
    EXPECT_FALSE(recorders.imagePath.has_value());
}

} // namespace
