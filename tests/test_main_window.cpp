// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Application.h"
#include "app/HyperlinkLabel.h"
#include "app/MainWindow.h"
#include "app/Mp3ListView.h"
#include "app/ScreenFit.h"
#include "app/UsageGuideDialog.h"
#include "platform/Mp3Encoder.h"
#include "platform/SongDecoder.h"
#include "support/EncodedSignal.h"
#include "support/TestWindow.h"
#include "workflow/GameFolderSelection.h"
#include "workflow/Mp3ListBuilding.h"
#include "workflow/ProgramGlobals.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

namespace {
// The two literals join with no line break between them. captionAndSize compares the result with
// the whole first line of 标签3, so one changed character there, punctuation included, fails that
// test.
const QString kStatement = QStringLiteral(
    "您自愿使用本程序,表示您愿意承担使用本程序所带来的法律责任,如存在著作权方面的侵害,"
    "由软件使用者承但,与作者无关!");

// What a label shows, whether its text is plain or rich.
QString shownText(const QLabel* label) {
    // Only a label set to Qt::RichText is parsed. One left at Qt::AutoText returns its text as it
    // stands, markup and all.
    if (label->textFormat() != Qt::RichText)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    // Breaks inside a paragraph and between paragraphs both end up as '\n', which lets
    // captionAndSize split the result into lines.
    return document.toPlainText().replace(QChar::LineSeparator, u'\n');
}

// Tries the types in turn and stops at the first that fits. The tree and the progress bar match
// none and give a null string, which is why their rows in controls_data carry a null text.
QString controlText(const QWidget* control) {
    if (auto* label = qobject_cast<const QLabel*>(control))
        return shownText(label);
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (auto* group = qobject_cast<const QGroupBox*>(control))
        return group->title();
    if (auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    return {};
}

// The size, colours and position are fixed, so two results for one font differ just where the
// glyphs do. chineseHasGlyphs relies on that to compare whole images.
QImage renderGlyph(const QFont& font, const QString& text) {
    QImage image(40, 40, QImage::Format_RGB32);
    // A new QImage starts with undefined pixels. Without the fill, hasInk could count leftover
    // memory as ink.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

// Any pixel that is not pure white counts, so the grey edge of a smoothed glyph is enough. It
// returns at the first one found.
bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}
} // namespace

// Checks the main window from outside: layout, fonts, colours, keyboard, lists, pictures and the
// closing of the program. Qt Test runs the slots in the order declared and calls a _data slot
// first to fill the table for the test of the same name. Tests that need a window build a fresh
// TestWindow, so no widget state passes between them. What they do share is the application's font
// and palette, Globals() and the current directory, and a test that changes one of these puts it
// back or empties it.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void controls_data();
    void controls();
    void captionAndSize();
    void startsEmpty();
    void listViewIsOneReportColumn();
    void tabOrderAndBuddies();
    void textsFitAtDesktopFontSizes_data();
    void textsFitAtDesktopFontSizes();
    void dropDownShowsItsHighlight();
    void theWindowFitsTheScreen_data();
    void theWindowFitsTheScreen();
    void theKeyboardPressesButtonsAndOpensMenus_data();
    void theKeyboardPressesButtonsAndOpensMenus();
    void listsAreReadableOnADarkDesktop_data();
    void listsAreReadableOnADarkDesktop();
    void listRowsDescribeTheirSong();
    void listedSongsAreMarkedAgainstTheChosenTrack();
    void pictures();
    void chineseHasGlyphs();
    void hyperlinkOpensUsageGuide();
    void releaseGlobalsEmptiesThem();
    void runApplicationReturnsZeroWhenClosed();
};

// One row for each control checked. The column names are the link to controls(): QFETCH there
// finds a value by the name and type given here.
void MainWindowTest::controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("tabFocus");

    // The row's tag doubles as the object name that controls() searches for, so it must match the
    // window's name exactly.
    auto row = [](const char* name, const char* kind, const QString& text, QRect geometry,
                  bool tabFocus) {
        QTest::newRow(name) << QString::fromLatin1(kind) << text << geometry << tabFocus;
    };
    row("标签2", "QLabel", QStringLiteral("请指定游戏目录："), {10, 5, 96, 24}, false);
    row("编辑框1", "QLineEdit", QString(), {115, 5, 176, 20}, true);
    row("按钮1", "QPushButton", QStringLiteral("打开"), {297, 6, 56, 19}, true);
    row("标签1", "QLabel", QStringLiteral("请选择要替换的音乐："), {12, 36, 120, 24}, false);
    row("组合框1", "QComboBox", QString(), {133, 37, 159, 20}, true);
    row("按钮2", "QPushButton", QStringLiteral("试听>>"), {297, 36, 56, 20}, true);
    row("超级列表框1", "QTreeWidget", QString(), {8, 64, 344, 120}, true);
    row("进度条1", "QProgressBar", QString(), {1, 188, 359, 12}, false);
    row("按钮3", "QPushButton", QStringLiteral("加入MP3到列表"), {8, 201, 104, 24}, true);
    row("按钮4", "QPushButton", QStringLiteral("更换"), {270, 201, 80, 24}, true);
    row("分组框1", "QGroupBox", QStringLiteral("特别声明"), {0, 228, 360, 72}, false);
    // A child's geometry counts from its parent, here 分组框1. The label ends at 20 + 48 = 68, inside
    // the box's height of 72. Its null text tells controls() not to compare the text.
    row("标签3", "QLabel", QString(), {8, 20, 344, 48}, false); // text checked below
    row("图片框1", "QLabel", QString(), {366, 4, 344, 176}, false);
    row("图片框2", "QLabel", QString(), {488, 208, 96, 32}, false);
    row("超级链接框1", "HyperlinkLabel", QStringLiteral("使用说明"), {369, 280, 144, 18}, false);
    row("标签4", "QLabel", QString(), {512, 278, 192, 24}, false);
}

void MainWindowTest::controls() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QFETCH(bool, tabFocus);

    UnusedCopier copier;
    TestWindow test(copier);
    // The tag is the UTF-8 bytes of the Chinese name. Reading it as Latin-1 would garble it and no
    // control would be found.
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    auto* control = test.window.findChild<QWidget*>(name);
    // A failed check returns from the test, so the lines below can use the pointer without testing
    // it again.
    QVERIFY2(control, qPrintable(name));
    // inherits() accepts subclasses too, which lets an Mp3ListView pass as the QTreeWidget its row
    // asks for. On failure the message shows the real class.
    QVERIFY2(control->inherits(kind.toLatin1()), control->metaObject()->className());
    QCOMPARE(control->geometry(), geometry);
    // Qt::TabFocus is one bit, also present in StrongFocus and WheelFocus, so a control with any
    // of these policies counts as reachable by Tab.
    QCOMPARE(bool(control->focusPolicy() & Qt::TabFocus), tabFocus);
    QVERIFY(control->isEnabled());
    // Null and empty differ here: a null text skips the comparison, while an empty one that is not
    // null would be compared.
    if (!text.isNull())
        QCOMPARE(controlText(control), text);
    // Qt makes push buttons in a QDialog auto-default unless told otherwise, and such a button can
    // take an Enter meant for another control.
    if (auto* button = qobject_cast<QPushButton*>(control))
        QVERIFY(!button->isDefault() && !button->autoDefault());
}

void MainWindowTest::captionAndSize() {
    UnusedCopier copier;
    TestWindow test(copier);
    const QString caption = test.window.windowTitle();
    QCOMPARE(caption, QStringLiteral("TessaroonV1.O"));
    QCOMPARE(caption.back(), QChar(u'O')); // the letter, not a zero

    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(test.window.minimumSize(), test.window.maximumSize());
    // The least size that holds the controls: 图片框1 ends at 366 + 344 = 710 and 标签4 at 278 + 24 =
    // 302.
    QVERIFY(test.window.width() >= 710 && test.window.height() >= 302);
    // Direct children only, because a deeper widget's geometry is measured from its own parent and
    // cannot be compared with the window's rectangle.
    for (QWidget* child : test.window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(test.window.rect().contains(child->geometry()), qPrintable(child->objectName()));

    auto* statement = test.control<QLabel>("标签3");
    QCOMPARE(statement->parentWidget()->objectName(), QStringLiteral("分组框1"));
    const QStringList lines = shownText(statement).split(u'\n');
    // Checked before the lines are indexed, since a shorter list would make lines[2] run past its
    // end.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], kStatement);
    // A line between them, as short as the fonts desktops ship need.
    QCOMPARE(lines[1].trimmed(), QString());
    QVERIFY(lines[2].contains(QStringLiteral("Tessaroon")));
    QVERIFY(shownText(test.control<QLabel>("标签4")).contains(QStringLiteral("Tessaroon")));
}

void MainWindowTest::startsEmpty() {
    UnusedCopier copier;
    TestWindow test(copier);
    QCOMPARE(test.tracks()->count(), 0);
    // QComboBox reports -1 when nothing is chosen, and currentMp3Row() below follows the same
    // convention for the MP3 list.
    QCOMPARE(test.tracks()->currentIndex(), -1);
    QVERIFY(!test.tracks()->isEditable());
    QCOMPARE(test.mp3List()->topLevelItemCount(), 0);
    QCOMPARE(test.window.currentMp3Row(), -1);
    QCOMPARE(test.progress()->minimum(), 0);
    QCOMPARE(test.progress()->maximum(), 100);
    QCOMPARE(test.progress()->value(), 0);
    QVERIFY(test.folderEdit()->text().isEmpty());
    QVERIFY(test.folderEdit()->isReadOnly());
    // Null rather than just empty: building the window must not have assigned a folder at all.
    QVERIFY(test.globals.GameFolder.isNull());
}

void MainWindowTest::listViewIsOneReportColumn() {
    UnusedCopier copier;
    TestWindow test(copier);
    QTreeWidget* list = test.mp3List();
    QCOMPARE(list->columnCount(), 1);
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("MP3列表"));
    // The list is 344 pixels wide, so the single column fills it but for 4 pixels.
    QCOMPARE(list->header()->sectionSize(0), 340);
    QVERIFY(!list->rootIsDecorated());
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(test.tracks()->palette().color(QPalette::Base), QColor(Qt::white));
}

// The Chinese fonts desktops ship: Noto Sans CJK by default on Debian,
// Ubuntu, Fedora, Arch and SteamOS, WenQuanYi and Droid Sans Fallback on
// older or smaller systems. The suite installs all three.
void MainWindowTest::textsFitAtDesktopFontSizes_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("points");
    // Three families at four sizes make twelve rows. The tag's text is a temporary that lasts
    // until the end of the statement, which is enough because QTest::newRow copies it.
    for (const char* family : {"Noto Sans CJK SC", "WenQuanYi Micro Hei", "Droid Sans Fallback"})
        for (int points : {9, 10, 11, 14})
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2 pt").arg(QLatin1String(family)).arg(points)))
                << QString::fromLatin1(family) << points;
}

void MainWindowTest::textsFitAtDesktopFontSizes() {
#ifdef Q_OS_WIN
    QSKIP("Wine has none of Windows' own fonts (Microsoft YaHei): widths measured here "
          "say nothing of Windows");
#endif
    QFETCH(QString, family);
    QFETCH(int, points);
    // Qt silently puts another font in place of a missing one, and the widths would then be
    // measured for the wrong family.
    if (!QFontDatabase::families().contains(family))
        QSKIP("the font is not installed here (make test installs it)");
    // The application's font is changed just around the building of the window and put back before
    // the first check. A failed check returns at once and would otherwise leave the test font to
    // the tests that follow.
    const QFont desktop = QApplication::font();
    QFont font = desktop;
    font.setFamilies({family});
    font.setPointSize(points);
    QApplication::setFont(font);
    UnusedCopier copier;
    TestWindow test(copier);
    QApplication::setFont(desktop);

    for (const char* name : {"标签1", "标签2", "标签4", "超级链接框1"}) {
        auto* label = test.control<QLabel>(name);
        QTextDocument html;
        html.setHtml(label->text());
        // Measured as one line of shown characters, so the tags of a link or of rich text do not
        // count. contentsRect() below leaves out the label's frame and margins.
        const int width = label->fontMetrics().horizontalAdvance(html.toPlainText());
        QVERIFY2(width <= label->contentsRect().width(),
                 qPrintable(QStringLiteral("%1: %2 > %3")
                                .arg(QString::fromUtf8(name))
                                .arg(width)
                                .arg(label->contentsRect().width())));
    }
    for (int number = 1; number <= 4; ++number) {
        QPushButton* button = test.button(number);
        // Six pixels are added to the text's width. 按钮1 is 56 wide, for example, so its text may
        // take 50 at most.
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 6;
        QVERIFY2(needed <= button->width(), qPrintable(button->text()));
    }
    auto* statement = test.control<QLabel>("标签3");
    // The statement wraps, so its height is what matters: at its own width of 344 it must need no
    // more than 48 pixels.
    QVERIFY2(statement->heightForWidth(statement->width()) <= statement->height(),
             qPrintable(QString::number(statement->heightForWidth(statement->width()))));
}

void MainWindowTest::dropDownShowsItsHighlight() {
#ifdef Q_OS_WIN
    QSKIP("the Windows style draws the chosen item with the system theme, not the palette");
#endif
    UnusedCopier copier;
    TestWindow test(copier);
    for (const char* name : {"a.mp3", "b.mp3"})
        test.window.appendTrack(QString::fromLatin1(name));
    test.window.show();
    // A style sheet would override the palette in drawing, and the palette's colours are what this
    // test compares with the pixels.
    QVERIFY(test.tracks()->styleSheet().isEmpty());
    QVERIFY(test.mp3List()->styleSheet().isEmpty());
    test.tracks()->showPopup();
    QAbstractItemView* popup = test.tracks()->view();
    QTRY_VERIFY(popup->isVisible());
    // The chosen entry is drawn in the highlight, which must stand out from
    // the popup's white.
    const QPalette colours = popup->palette();
    QVERIFY(colours.color(QPalette::Highlight) != colours.color(QPalette::Base));
    QVERIFY(colours.color(QPalette::HighlightedText) != colours.color(QPalette::Highlight));
    const QImage shot = popup->grab().toImage();
    // Row 0 is the chosen entry, because QComboBox makes the first item added to an empty box
    // current.
    const QRect chosen = popup->visualRect(popup->model()->index(0, 0));
    // The grabbed image is in device pixels and the rectangle in logical ones, hence the factor.
    // The centre shows plain highlight because the names are short; a long one could put a letter
    // under it.
    QCOMPARE(shot.pixelColor(chosen.center() * shot.devicePixelRatio()).rgb(),
             colours.color(QPalette::Highlight).rgb());
    test.tracks()->hidePopup();
}

// A window too large for its screen at the desktop's scale is drawn at the
// largest scale it fits at, frame and all, and opens inside the screen.
void MainWindowTest::theWindowFitsTheScreen_data() {
    QTest::addColumn<QSize>("available"); // in Qt's pixels at the desktop's scale
    QTest::addColumn<double>("factor");
    // The expected factors come from the window with its frame, 731 by 346. A screen at least that
    // large in both directions gives 1, and 853 by 506 still does.
    QTest::newRow("1280x800 at 1x") << QSize(1280, 760) << 1.0;
    QTest::newRow("1280x800 at 1.5x") << QSize(853, 506) << 1.0;
    // The tighter direction decides: 640 / 731 is about 0.876 and 380 / 346 about 1.098, so the
    // width wins. The last 0.99 leaves a margin of one percent, giving about 0.867.
    QTest::newRow("1280x800 at 2x, the Steam Deck's") << QSize(640, 380) << 640.0 / 731 * 0.99;
    // Here the height decides: 1000 / 731 is above 1, but 300 / 346 is about 0.867, and with the
    // margin about 0.858.
    QTest::newRow("a short screen") << QSize(1000, 300) << 300.0 / 346 * 0.99;
}
void MainWindowTest::theWindowFitsTheScreen() {
    QFETCH(QSize, available);
    QFETCH(double, factor);
    UnusedCopier copier;
    TestWindow test(copier);
    const QSize window = test.window.size();
    // The 731 and 346 in the data rows are this size plus a frame of 16 by 40. If the window's
    // size changes, those rows must change with it.
    QCOMPARE(window, QSize(715, 306));
    const double fit = ScreenFit::factorToFit(window, available);
    QVERIFY2(std::abs(fit - factor) < 1e-9, qPrintable(QString::number(fit)));
    // At that scale the window and its frame are inside the screen.
    QVERIFY((window + ScreenFit::kFrame).width() * fit <= available.width());
    QVERIFY((window + ScreenFit::kFrame).height() * fit <= available.height());
    // And it opens where it fits, from the top-left corner it would have.
    const QRect screen(QPoint(0, 0), available / fit);
    // With 738 units across, the window can start at 738 - 731 = 7 at most, so the wanted 50 has
    // to move left. Downwards 50 + 346 = 396 fits in 438, so no move is needed there.
    const QPoint at = ScreenFit::placeInside({50, 50}, window, screen);
    QVERIFY(screen.contains(QRect(at, window + ScreenFit::kFrame)));
    QVERIFY(at.x() <= 50 && at.y() <= 50 && at.x() >= 0 && at.y() >= 0);
}

// Enter and Return press the focused button, as on Windows; Shift+F10 and
// the Menu key open the focused list's menu; a list reached by the keyboard
// has a current row to draw its focus on, which is not a choice of it.
void MainWindowTest::theKeyboardPressesButtonsAndOpensMenus_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}
void MainWindowTest::theKeyboardPressesButtonsAndOpensMenus() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    UnusedCopier copier;
    TestWindow test(copier);
    test.window.appendTrack(QStringLiteral("battle.mp3"));
    test.window.setMp3RowText(test.window.appendMp3Row(), QStringLiteral("/songs/a.mp3"));
    test.window.setMp3RowText(test.window.appendMp3Row(), QStringLiteral("/songs/b.mp3"));
    test.window.show();
    // Focus, key presses and menus need a window that is really on screen, and show() returns
    // before that is certain.
    QVERIFY(QTest::qWaitForWindowExposed(&test.window));

    QPushButton* add = test.button(3);
    // The spy records from the moment it is made, so it has to exist before the key is pressed.
    QSignalSpy pressed(add, &QAbstractButton::clicked);
    add->setFocus();
    QTest::keyClick(add, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE(pressed.count(), 1);

    QTreeWidget* list = test.mp3List();
    // The reason is part of the test: a plain setFocus() reports OtherFocusReason, not a move by
    // the Tab key.
    list->setFocus(Qt::TabFocusReason);
    // The view has a current index while the window still reports no chosen row. Code that acts on
    // the user's choice must therefore ask currentMp3Row(), not the view.
    QVERIFY(list->currentIndex().isValid());
    QCOMPARE(test.window.currentMp3Row(), -1); // focused, not chosen
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(test.window.mp3Menu()->isVisible());
    // An open menu takes the keyboard, so it is closed before the next key is tried.
    test.window.mp3Menu()->hide();

    test.tracks()->setFocus();
    QTest::keyClick(test.tracks(), Qt::Key_Menu);
    QTRY_VERIFY(test.window.trackMenu()->isVisible());
    test.window.trackMenu()->hide();
}

namespace {
// WCAG's relative luminance and contrast ratio.
double luminance(QColor colour) {
    // Undoes the gamma curve of one channel from 0 to 1. The weights below add up to 1, so black
    // gives 0 and white gives 1.
    const auto linear = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}
double contrast(QColor a, QColor b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The order of the colours does not matter. Equal colours give 1, and black with white gives
    // 1.05 / 0.05 = 21, the highest value; the 0.05 also keeps the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// The strongest contrast any pixel of `area` has with the background at its
// top-left corner: the text's, where there is text.
double textContrast(const QImage& shot, QRect area) {
    // Turns logical coordinates into the image's device pixels, then clips them, so that no pixel
    // outside the image is read.
    area = QRect(area.topLeft() * shot.devicePixelRatio(), area.size() * shot.devicePixelRatio())
               .intersected(shot.rect());
    // The caller must pick an area whose corner shows bare background. A letter or border there
    // would turn the measurement around.
    const QColor background = shot.pixelColor(area.topLeft());
    // 1 is the lowest ratio there is, so an area of a single colour returns 1 and fails the 4.5
    // limit.
    double most = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            most = std::max(most, contrast(shot.pixelColor(x, y), background));
    return most;
}
// A dark desktop's palette, as Breeze Dark and Adwaita-dark give Qt.
QPalette darkDesktop(bool breeze) {
    QPalette dark;
    const QColor window = breeze ? QColor(0x20, 0x23, 0x26) : QColor(0x35, 0x35, 0x35);
    const QColor base = breeze ? QColor(0x14, 0x16, 0x18) : QColor(0x2d, 0x2d, 0x2d);
    const QColor text = breeze ? QColor(0xfc, 0xfc, 0xfc) : QColor(0xee, 0xee, 0xec);
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
        dark.setColor(role, window);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText})
        dark.setColor(role, text);
    dark.setColor(QPalette::Highlight,
                  breeze ? QColor(0x3d, 0xae, 0xe9) : QColor(0x15, 0x53, 0x9e));
    return dark;
}
} // namespace

// On a dark desktop the lists keep the white the window asks for, and their
// text the black that goes with it: a row of the MP3 list, the chosen track
// in the drop-down and a row of its popup read at 4.5:1 at least.
void MainWindowTest::listsAreReadableOnADarkDesktop_data() {
    QTest::addColumn<bool>("breeze");
    QTest::newRow("Breeze Dark") << true;
    QTest::newRow("Adwaita-dark") << false;
}
void MainWindowTest::listsAreReadableOnADarkDesktop() {
    QFETCH(bool, breeze);
    const QPalette desktop = QApplication::palette();
    QApplication::setPalette(darkDesktop(breeze));
    // Runs on every way out, a failed check included. The dark palette has to last for the whole
    // test, since painting and opening the popup happen long after the window is built.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
    UnusedCopier copier;
    TestWindow test(copier);
    test.window.appendTrack(QStringLiteral("battle.mp3"));
    test.window.appendTrack(QStringLiteral("town.mp3"));
    test.window.setMp3RowText(test.window.appendMp3Row(),
                              QStringLiteral("/home/deck/songs/boss.mp3"));
    test.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&test.window));

    QTreeWidget* list = test.mp3List();
    // The viewport is grabbed, not the whole list, because visualItemRect() gives viewport
    // coordinates. With the header in the picture the row would be looked for too high.
    const QImage rows = list->viewport()->grab().toImage();
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    QCOMPARE(rows.pixelColor(row.topLeft() * rows.devicePixelRatio()).rgb(),
             QColor(Qt::white).rgb());
    QVERIFY2(textContrast(rows, row) >= 4.5, qPrintable(QString::number(textContrast(rows, row))));

    QComboBox* tracks = test.tracks();
    const QImage face = tracks->grab().toImage();
    // Cuts off the border and, on the right, the arrow, which textContrast would take for text. Of
    // 159 by 20 pixels, 131 by 12 remain.
    const QRect inside = tracks->rect().adjusted(4, 4, -24, -4);
    // A limit of 0.9 instead of an exact white allows for light shading by the style.
    QVERIFY2(luminance(face.pixelColor(inside.topLeft() * face.devicePixelRatio())) > 0.9,
             "the drop-down is not white");
    QVERIFY2(textContrast(face, inside) >= 4.5,
             qPrintable(QString::number(textContrast(face, inside))));

    tracks->showPopup();
    QAbstractItemView* popup = tracks->view();
    QTRY_VERIFY(popup->isVisible());
    const QImage entries = popup->grab().toImage();
    // Row 1, because row 0 is the current entry and is drawn in the highlight colours.
    const QRect other = popup->visualRect(popup->model()->index(1, 0));
    QVERIFY2(textContrast(entries, other) >= 4.5,
             qPrintable(QString::number(textContrast(entries, other))));
    tracks->hidePopup();
}

void MainWindowTest::listRowsDescribeTheirSong() {
    UnusedCopier copier;
    TestWindow test(copier);
    test.window.setMp3RowText(test.window.appendMp3Row(),
                              QStringLiteral(TESSAROON_FIXTURES "/tagged.mp3"));
    // A path that cannot be read still gets its row. The tooltip is then just the message compared
    // at the end of this test.
    test.window.setMp3RowText(test.window.appendMp3Row(),
                              QStringLiteral(TESSAROON_FIXTURES "/missing.mp3"));
    auto* list = test.control<Mp3ListView>("超级列表框1");
    const QString tip = list->rowToolTip(0);
    QVERIFY2(tip.contains(QStringLiteral("时长：0:02")) && tip.contains(QStringLiteral("kbps")) &&
                 tip.contains(QStringLiteral("标题：晨曦")) &&
                 tip.contains(QStringLiteral("艺术家：Tessaroon 测试")),
             qPrintable(tip));
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral(TESSAROON_FIXTURES "/tagged.mp3"));
    QCOMPARE(list->rowToolTip(1), QStringLiteral("不是有效的MP3音乐"));
}

// Gathering a folder lists its songs of other formats too; an MP3 of another
// rate than the chosen track shows a warning, a song of another format says
// it will be converted, and the marks follow the track chosen.
void MainWindowTest::listedSongsAreMarkedAgainstTheChosenTrack() {
    if (!SongDecoder::available() || !Mp3Encoder::available())
        QSKIP("this build reads and writes MP3 only");
    GameFixture fixture;
    fixture.makeGame(QStringLiteral("orvendel"),
                     {{QStringLiteral("battle.mp3"), {}}, {QStringLiteral("town.mp3"), {}}});
    // Returns the encoder's error text, empty on success, so the loop below can check four files
    // the same way.
    const auto mp3 = [](const QString& path, int rate) {
        return encode(Signal{.seconds = 1, .sampleRate = rate}, path,
                      {QStringLiteral("-b"), QStringLiteral("128")});
    };
    const QString songs = fixture.path(QStringLiteral("songs"));
    QVERIFY(QDir().mkpath(songs));
    for (const QString& error : {mp3(fixture.track(QStringLiteral("battle.mp3")), 44100),
                                 mp3(fixture.track(QStringLiteral("town.mp3")), 48000),
                                 mp3(songs + QStringLiteral("/a fits.mp3"), 44100),
                                 mp3(songs + QStringLiteral("/b fast.mp3"), 48000)})
        QVERIFY2(error.isEmpty(), qPrintable(error));
    // Mono at 22050 Hz matches neither track, so the 44100 and 48000 Hz stereo in the tooltips
    // below must come from the chosen track and not from this file.
    QVERIFY(writeWav(Signal{.seconds = 1, .sampleRate = 22050, .stereo = false},
                     songs + QStringLiteral("/c song.wav")));
    // A file that is no song: four files lie in the folder, but three rows are expected.
    QVERIFY(writeFile(songs + QStringLiteral("/d notes.txt"), "not a song"));

    UnusedCopier copier;
    TestWindow test(copier);
    // The answers are used in order, the game's folder by ChooseGameFolder and the songs' folder
    // by AddMp3sToList.
    test.ui.folderAnswers << fixture.game() << songs;
    ChooseGameFolder(test.context());
    test.tracks()->setCurrentText(QStringLiteral("battle.mp3"));
    AddMp3sToList(test.context());
    auto* list = test.control<Mp3ListView>("超级列表框1");
    QCOMPARE(list->topLevelItemCount(), 3);
    // Lists the file names of the rows that carry an icon, in row order. The names start with a, b
    // and c, so rows 0, 1 and 2 are known below.
    const auto warned = [list] {
        QStringList names;
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            if (!list->topLevelItem(row)->icon(0).isNull())
                names << QFileInfo(list->topLevelItem(row)->text(0)).fileName();
        }
        return names;
    };
    // Read in the background once the rows are listed.
    QTRY_COMPARE(warned(), QStringList{QStringLiteral("b fast.mp3")});
    QVERIFY(!test.window.readingSongFormats());
    QVERIFY2(list->rowToolTip(1).contains(QStringLiteral(
                 "采样率 48000 Hz，游戏的这首音乐是 44100 Hz：有的游戏会放快或放慢")),
             qPrintable(list->rowToolTip(1)));
    const QString wavTip = list->rowToolTip(2);
    QVERIFY2(wavTip.contains(QStringLiteral("时长：0:01")) &&
                 wavTip.contains(QStringLiteral("将转换为MP3：44100 Hz，立体声，128 kbit/s")),
             qPrintable(wavTip));
    // The 44100 Hz song agrees with battle.mp3, so its tooltip has no rate to mention.
    QVERIFY(!list->rowToolTip(0).contains(QStringLiteral("Hz")));

    test.tracks()->setCurrentText(QStringLiteral("town.mp3"));
    // The marks swap: town.mp3 is 48000 Hz, so the 44100 Hz song is now the odd one. This is
    // compared without waiting, so the marks must be up to date when setCurrentText() returns.
    QCOMPARE(warned(), QStringList{QStringLiteral("a fits.mp3")});
    // The mark is drawn: the list keeps room for it.
    QVERIFY(list->iconSize().width() >= 8 && list->iconSize().height() >= 8);
    QVERIFY2(
        list->rowToolTip(2).contains(QStringLiteral("将转换为MP3：48000 Hz，立体声，128 kbit/s")),
        qPrintable(list->rowToolTip(2)));
}

void MainWindowTest::tabOrderAndBuddies() {
    UnusedCopier copier;
    TestWindow test(copier);
    const QStringList expected = {QStringLiteral("编辑框1"),     QStringLiteral("按钮1"),
                                  QStringLiteral("组合框1"),     QStringLiteral("按钮2"),
                                  QStringLiteral("超级列表框1"), QStringLiteral("按钮3"),
                                  QStringLiteral("按钮4")};
    QStringList order;
    QWidget* widget = test.folderEdit();
    // The focus chain is a ring that also holds widgets Tab skips, so these are filtered out. The
    // body must run once before the test, since the walk starts at the widget that ends it.
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != test.folderEdit());
    QCOMPARE(order, expected);

    QCOMPARE(test.control<QLabel>("标签2")->buddy(), test.folderEdit());
    QCOMPARE(test.control<QLabel>("标签1")->buddy(), test.tracks());
}

void MainWindowTest::pictures() {
    UnusedCopier copier;
    TestWindow test(copier);
    auto* banner = test.control<QLabel>("图片框1");
    QCOMPARE(banner->pixmap().size(), QSize(334, 168));
    // And twice that for a screen at 2x.
    QIcon both(QStringLiteral(":/assets/banner.jpg"));
    both.addFile(QStringLiteral(":/assets/banner@2x.jpg"));
    // QIcon scales pictures down but not up, so getting 668 by 336 proves that the larger file was
    // found and used.
    QCOMPARE(both.pixmap(QSize(334, 168), 2.0).size(), QSize(668, 336));
    // size() counts device pixels, so these 32 by 32 pictures cover 16 by 16 at 2x.
    QCOMPARE(QPixmap(QStringLiteral(":/assets/warning@2x.png")).size(), QSize(32, 32));
    QCOMPARE(QPixmap(QStringLiteral(":/assets/replaced@2x.png")).size(), QSize(32, 32));
    QVERIFY(banner->alignment() & Qt::AlignHCenter);

    QMovie* badge = test.control<QLabel>("图片框2")->movie();
    // Checked first because a missing movie gives a null pointer and an unreadable one has no
    // frames to ask about.
    QVERIFY(badge && badge->isValid());
    QCOMPARE(badge->frameRect().size(), QSize(88, 31));
    QVERIFY(badge->frameCount() > 1);
    QCOMPARE(badge->loopCount(), -1); // loops without end
    QCOMPARE(badge->state(), QMovie::Running);
}

void MainWindowTest::chineseHasGlyphs() {
    // A missing glyph draws the same empty box for every character.
    UnusedCopier copier;
    TestWindow test(copier);
    // The font of a real button, so the test covers what the window draws with and not a font
    // chosen here.
    const QFont font = test.button(3)->font();
    const QImage you = renderGlyph(font, QStringLiteral("游"));
    const QImage xi = renderGlyph(font, QStringLiteral("戏"));
    // Two blank images would also be equal, so checking for ink first tells a font that draws
    // nothing from one that draws boxes.
    QVERIFY(hasInk(you));
    QVERIFY(hasInk(xi));
    QVERIFY(you != xi);
}

void MainWindowTest::hyperlinkOpensUsageGuide() {
    UnusedCopier copier;
    TestWindow test(copier);
    auto* link = test.control<HyperlinkLabel>("超级链接框1");
    QVERIFY(!link->text().contains(QStringLiteral("http")));
    QCOMPARE(link->linkColour(), HyperlinkLabel::kNormalColour);

    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // sendEvent() delivers the event before it returns, so the colour can be compared at once and
    // no real mouse is needed.
    QApplication::sendEvent(link, &enter);
    QCOMPARE(link->linkColour(), HyperlinkLabel::kHoverColour);

    // Raising the signal stands in for a click. The dialog must open without blocking, or this
    // line would not return to the checks below.
    emit link->linkActivated(QStringLiteral("guide"));
    auto* guide = test.window.findChild<UsageGuideDialog*>();
    QVERIFY(guide && guide->isVisible());
    auto* text = guide->findChild<QTextBrowser*>();
    QVERIFY(text->toPlainText().contains(QStringLiteral("soul.exe")));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    // Once the link has been followed, leaving it gives the visited colour and not the normal one
    // it started with.
    QCOMPARE(link->linkColour(), HyperlinkLabel::kVisitedColour);
}

void MainWindowTest::releaseGlobalsEmptiesThem() {
    // A reference, so the checks after ReleaseGlobals() read the shared object itself and not a
    // copy.
    ProgramGlobals& texts = Globals();
    texts.GameFolder = QStringLiteral("/games/orvendel/");
    texts.Mp3Folder = QStringLiteral("/music/");
    ReleaseGlobals();
    QVERIFY(texts.GameFolder.isNull());
    QVERIFY(texts.Mp3Folder.isNull());
    ReleaseGlobals(); // nothing to release is fine too
}

void MainWindowTest::runApplicationReturnsZeroWhenClosed() {
    QTemporaryDir workDir;
    const QString previousDir = QDir::currentPath();
    // An empty current directory makes a file written to a relative path show up in the check at
    // the end.
    QDir::setCurrent(workDir.path());

    bool closed = false;
    // Set before the call because RunApplication does not return until its event loop ends. The
    // timer fires inside that loop and closes the window from there.
    QTimer::singleShot(100, [&closed] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QStringLiteral("MainWindow") && top->isVisible()) {
                // close() returns false when the window refuses, so the flag records a real close
                // and not just an attempt.
                closed = top->close();
                return;
            }
        }
    });
    // An array and not a literal, because argv takes writable characters. The null pointer ends
    // the list, as it does for main().
    char name[] = "tessaroon";
    char* argv[] = {name, nullptr};
    const int exitCode = RunApplication(1, argv);
    // Put back before the checks, so a failure cannot leave later code in the temporary directory,
    // which is deleted when the test returns.
    QDir::setCurrent(previousDir);

    QVERIFY(closed);
    QCOMPARE(exitCode, 0);
    // QDir::Hidden makes names that start with a dot count as well, while the entries "." and ".."
    // are left out.
    QVERIFY(QDir(workDir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QVERIFY(Globals().GameFolder.isNull());
}

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
