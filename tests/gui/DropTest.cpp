/*
 * Checks that file drops reach the file list. The fixture builds a small tree whose names include
 * ones starting with '~' and '.'. drop() sends the list's viewport the enter, move and drop events
 * in the order a drag delivers them. Tests compare the resulting rows with paths under that tree,
 * and check which kinds of dropped data are refused.
 */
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

class DropTest : public test::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Each entry is relative to tree, and its parent folders are created first. one/ holds
        // files of several extensions, a subfolder, and a '~' and a '.' name; loose/ holds similar
        // names beside a plain x.csv.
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

    // Each path becomes a local-file URL. The caller owns the returned data, and it must outlive
    // the events that point at it.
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
        // The list must answer the move the same way it answered the enter. The drop is sent only
        // after an accepted enter, because a real drag ends there.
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

// What a drop adds is ListPanel's rule; here, that a file manager's drop reaches it as paths.
TEST_F(DropTest, AddsDroppedFilesAndFoldersTrees)
{
    start();
    EXPECT_TRUE(drop(*files(paths({"loose/x.csv", "one"}))));
    // The folder brings a.csv, b.txt and sub/c.doc in that order and leaves out ~lock and .hidden.
    // The loose file comes first because it was dropped first.
    EXPECT_EQ(rows(), paths({"loose/x.csv", "one/a.csv", "one/b.txt", "one/sub/c.doc"}));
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
    // Plain text, a local file mixed with a web URL, and an empty URL list must each be refused at
    // the enter. The mixed case shows that one non-local URL refuses the whole drop.
    for (const QMimeData* data : {&text, &web, &empty}) {
        SCOPED_TRACE(data->formats().join(" ").toStdString());
        EXPECT_FALSE(drop(*data));
        // Dropped all the same, it adds nothing.
        QDropEvent dropped(QPointF(6, 6), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list()->viewport(), &dropped);
        // The rows stay empty through all three cases, so even a forced drop adds nothing.
        EXPECT_EQ(rows(), QStringList{});
    }
}

} // namespace
} // namespace padwright
