/*
 * Builds the «О программе» window at fixed pixel positions, with no layout. The constructor makes
 * the widgets with placeholder texts, then fills in the caption, the icon and the base version,
 * and from then on the controller's baseVersionChanged signal makes the version line read itself
 * again. Each new version text is followed by a new placement, since that label keeps its right
 * edge and not its left one. The controller is used without a null check, so it must exist before
 * the dialog and outlive its calls.
 */
#include "about/aboutdialog.h"

#include "core/basecontroller.h"
#include "basefs/codepage.h"
#include "widgets/accessibility.h"
#include "widgets/messagebox.h"
#include "widgets/themecolours.h"
#include "widgets/windowlook.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {

// The inner size all the coordinates below are laid out for. The panel and the bevel start at 8
// and are 465 wide, so they end at 473 and leave the same 8 pixels on the right: 481 - 473.
constexpr int kClientWidth = 481;
constexpr int kClientHeight = 297;
// The version line keeps its right edge here whatever its length.
constexpr int kBaseVersionRight = 473;

// The classic colours of the texts; a dark theme gets them lighter (widgets/themecolours.h).
const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);

// The parent owns the label. Without a colour the default QColor() is invalid, and the label keeps
// the palette's own text colour.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QColor &colour = QColor())
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    if (colour.isValid())
        ShowTextIn(label, colour);
    return label;
}

} // namespace

TfAbout::TfAbout(BaseController *controller, const QString &mainCaption, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FController(controller)
{
    setObjectName(QStringLiteral("fAbout"));
    setWindowTitle(QStringLiteral("О программе..."));
    // Comes before createControls(), which derives the larger fonts from the dialog's font().
    UseWindowFont(this);
    setFixedSize(kClientWidth, kClientHeight);
    createControls();
    // Needs the labels to exist, so it cannot come before createControls().
    FormCreate(mainCaption);
    connect(FController, &BaseController::baseVersionChanged, this, &TfAbout::ReadBaseVersion);
}

void TfAbout::createControls()
{
    // The header strip is the palette's page colour (white in a light theme), the caption the
    // text colour that goes with it.
    Image = makeLabel(this, "Image", QString());
    // Made before lblCaption, which overlaps it: a later sibling is stacked above an earlier one,
    // so the caption is drawn over the strip.
    Image->setGeometry(0, 0, kClientWidth, 41);
    Image->setAutoFillBackground(true);
    Image->setBackgroundRole(QPalette::Base);

    lblCaption = makeLabel(this, "lblCaption", QStringLiteral("shellversion"));
    ShowTextIn(lblCaption, QPalette::Text, QPalette::Base);
    lblCaption->setFont(ClassicFont(font(), QStringLiteral("MS Sans Serif"), 16, true));
    lblCaption->setAttribute(Qt::WA_TranslucentBackground);
    // Clear of the icon, which is drawn from x = 10 and is at most 32 wide, so ends by 42.
    lblCaption->move(55, 9);

    lblInfo = makeLabel(this, "lblInfo",
                        QStringLiteral("Мобирум — справочник для поклонников мобильных телефонов. В нём "
                                       "собраны статьи об устройстве телефонов, уходе за ними и их "
                                       "настройке, дополнительные сведения о моделях и советы, которые "
                                       "помогут сделать из обычного телефона удобный и современный."),
                        kNavy);
    lblInfo->setWordWrap(true);
    // Wrapped text does not enlarge the rectangle: a longer text needs more height here, and
    // everything below moved down.
    lblInfo->setGeometry(8, 48, 462, 52);

    pnlBG = new QFrame(this);
    pnlBG->setObjectName(QStringLiteral("pnlBG"));
    pnlBG->setFrameShape(QFrame::Panel);
    pnlBG->setFrameShadow(QFrame::Sunken);
    pnlBG->setGeometry(8, 104, 465, 81);

    lblAttention = makeLabel(pnlBG, "lblAttention",
                             QStringLiteral("ВНИМАНИЕ!\nВСЕ, ЧТО ВЫ БУДЕТЕ ДЕЛАТЬ, СЛЕДУЯ ОПИСАНИЯМ, ВЫ "
                                            "БУДЕТЕ ДЕЛАТЬ НА СВОЙ СТРАХ И РИСК! НИ АВТОР, НИ САЙТ, С "
                                            "КОТОРОГО ВЫ ПОЛУЧИЛИ ЭТО ОПИСАНИЕ, НЕ НЕСУТ ОТВЕТСТВЕННОСТИ "
                                            "ЗА СОДЕЕННОЕ ВАМИ!"),
                             kRed);
    lblAttention->setFont(ClassicFont(font(), QStringLiteral("MS Sans Serif"), 12, true));
    lblAttention->setAlignment(Qt::AlignCenter);
    lblAttention->setWordWrap(true);
    // Relative to pnlBG, the parent: x = 16 here is 24 in the dialog.
    lblAttention->setGeometry(16, 8, 430, 65);

    lblIdea = makeLabel(this, "lblIdea",
                        QStringLiteral("Идея проекта: Андрей Волков\n"
                                       "Авторы: Андрей Волков, Сергей Белов"),
                        kNavy);
    lblIdea->setFont(ClassicFont(font(), QStringLiteral("MS Sans Serif"), 11, true));
    lblIdea->move(8, 192);
    // No layout sizes the label, so it must fit itself to its two lines after the font is set.
    lblIdea->adjustSize();

    lblBaseVer = makeLabel(this, "lblBaseVer", QStringLiteral("baseversion"), kNavy);
    lblBaseVer->setFont(ClassicFont(font(), QStringLiteral("MS Sans Serif"), 11, true));
    // Gets no position here; placeBaseVersion() gives it one once the real text is known.
    lblBaseVer->setAlignment(Qt::AlignRight | Qt::AlignTop);

    lblInfo2 = makeLabel(this, "lblInfo2",
                         QStringLiteral("Вопросы, предложения, исправления и дополнения к статьям "
                                        "присылайте авторам по электронной почте: "
                                        "andrey.volkov@mobirum.example"),
                         kNavy);
    lblInfo2->setWordWrap(true);
    lblInfo2->setGeometry(8, 224, 463, 26);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 256, 465, 2);

    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(400, 264, 75, 25);
    btnClose->setDefault(true);
    Describe(btnClose, QStringLiteral("Закрыть"), QStringLiteral("Закрыть окно «О программе»"));
    connect(btnClose, &QPushButton::clicked, this, &TfAbout::btnCloseClick);
}

// The caption is taken once, at construction; only the version line changes later.
void TfAbout::FormCreate(const QString &mainCaption)
{
    drawIcon();
    lblCaption->setText(mainCaption);
    // The label still has the size of its placeholder text, which would cut a longer caption.
    lblCaption->adjustSize();
    ReadBaseVersion();
}

void TfAbout::ReadBaseVersion()
{
    // Set first, so that it stands when there is no version or when the guarded reading stops
    // before its own setText().
    lblBaseVer->setText(QStringLiteral("Версия базы: <неизвестно>"));
    if (FController->hasBaseVersion()) {
        Guarded(this, [this] {
            lblBaseVer->setText(QStringLiteral("Версия базы: ") + FromCp1251(FController->baseVersion())
                                + QStringLiteral("\r\n"));
        });
    }
    // Runs for either text, as the two differ in width.
    placeBaseVersion();
}

// The header is a blank strip with the program's icon at 10, 5.
void TfAbout::drawIcon()
{
    // A new pixmap's contents are undefined, hence the transparent fill, which also lets the
    // label's page colour show around the icon.
    QPixmap header(kClientWidth, 41);
    header.fill(Qt::transparent);
    QPainter painter(&header);
    painter.drawPixmap(10, 5, QApplication::windowIcon().pixmap(32, 32));
    // The painter must let go of the pixmap before the label takes it.
    painter.end();
    Image->setPixmap(header);
}

void TfAbout::placeBaseVersion()
{
    // The left edge follows from the width: a text 120 wide starts at 473 - 120 = 353.
    const QSize size = lblBaseVer->sizeHint();
    lblBaseVer->setGeometry(kBaseVersionRight - size.width(), 200, size.width(), size.height());
}

void TfAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Done at each show and not once in the constructor, so a window the user has moved is centred
    // again the next time.
    CentreOnScreen(this);
}

void TfAbout::btnCloseClick()
{
    // Without WA_DeleteOnClose this only hides the window, which can then be shown again.
    close();
}
