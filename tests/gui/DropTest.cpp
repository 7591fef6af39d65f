#include "gui/WindowTest.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace padwright {
namespace {

namespace fs = std::filesystem;
using Box = test::ScriptedDialogs::Box;

class DropTest : public test::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        for (const char* name : {"one/b.txt", "one/a.csv", "one/sub/c.doc", "one/~lock", "one/.hidden",
                                 "two/z.csv", "loose/~draft.DOC", "loose/.secret.csv", "loose/x.csv"}) {
            fs::create_directories((tree / name).parent_path());
            test::writeFile(tree / name, "x,y\n");
        }
    }

    std::string path(const std::string& relative) const { return (tree / relative).string(); }

    QStringList paths(const std::vector<std::string>& relative) const
    {
        QStringList result;
        for (const std::string& r : relative)
            result << QString::fromStdString(path(r));
        return result;
    }

    static std::unique_ptr<QMimeData> files(const QStringList& paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data->setUrls(urls);
        return data;
    }

    // Drags data over the list as a file manager does: enter, move, and the drop when the list
    // accepted the enter. Returns whether it did.
    bool drop(const QMimeData& data)
    {
        QWidget* target = list()->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        EXPECT_EQ(move.isAccepted(), enter.isAccepted());
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        return true;
    }

    test::TempDir tree;
};

TEST_F(DropTest, AddsFilesAsTheyAreAndFoldersTreesInTheDroppedOrder)
{
    struct Case
    {
        const char* name;
        QStringList dropped;
        QStringList want;
    };
    const QStringList one = paths({"one/a.csv", "one/b.txt", "one/sub/c.doc"});
    const QStringList two = paths({"two/z.csv"});
    const Case cases[] = {
        // Only a folder's listing leaves out "~" names and hidden + archive files.
        {"files, whatever their names", paths({"loose/~draft.DOC", "loose/.secret.csv", "loose/x.csv"}),
         paths({"loose/~draft.DOC", "loose/.secret.csv", "loose/x.csv"})},
        {"a file's path is not collapsed",
         {QString::fromStdString(tree.path().string() + "//loose/x.csv")},
         {QString::fromStdString(tree.path().string() + "//loose/x.csv")}},
        {"a folder: its own files first, every extension", paths({"one"}), one},
        {"a folder with its separator", {QString::fromStdString(path("one") + "/")}, one},
        {"two folders", paths({"two", "one"}), two + one},
        {"a file, then a folder", paths({"loose/x.csv", "two"}), paths({"loose/x.csv", "two/z.csv"})},
        {"a folder, then a file", paths({"two", "loose/x.csv"}), paths({"two/z.csv", "loose/x.csv"})},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list()->clear();
        EXPECT_TRUE(drop(*files(c.dropped)));
        EXPECT_EQ(rows(), c.want);
    }
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(DropTest, RefusesEverythingButLocalFiles)
{
    start();
    QMimeData text;
    text.setText(QString::fromStdString(path("loose/x.csv")));
    QMimeData web;
    web.setUrls({QUrl::fromLocalFile(QString::fromStdString(path("loose/x.csv"))),
                 QUrl(QStringLiteral("https://example.com/y.csv"))});
    QMimeData empty;
    empty.setUrls({});
    for (const QMimeData* data : {&text, &web, &empty}) {
        SCOPED_TRACE(data->formats().join(" ").toStdString());
        EXPECT_FALSE(drop(*data));
        // Dropped all the same, it adds nothing.
        QDropEvent dropped(QPointF(6, 6), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list()->viewport(), &dropped);
        EXPECT_EQ(rows(), QStringList{});
    }
}

// The drop does not wait for a busy window, nor does it show the hourglass.
TEST_F(DropTest, AddsWhileTheWindowIsBusy)
{
    start();
    form->setPointer(Form1::kPointerBusy);
    EXPECT_TRUE(drop(*files(paths({"two"}))));
    EXPECT_EQ(rows(), paths({"two/z.csv"}));
    EXPECT_EQ(form->pointer(), Form1::kPointerBusy);
}

// A path that has gone since the drag began ends the drop with a box; what came before stays.
TEST_F(DropTest, AVanishedPathIsShownInABoxAndEndsTheDrop)
{
    start();
    dialogs.boxAnswers = {BoxAnswer::Ok};
    EXPECT_TRUE(drop(*files(paths({"two", "gone.csv", "loose/x.csv"}))));
    EXPECT_EQ(rows(), paths({"two/z.csv"}));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].text.find(path("gone.csv")), std::string::npos) << dialogs.boxes[0].text;
    EXPECT_EQ(dialogs.boxes[0].title, "Padwright");
    EXPECT_EQ(dialogs.boxes[0].style, BoxStyle::OkWarning);
}

} // namespace
} // namespace padwright
