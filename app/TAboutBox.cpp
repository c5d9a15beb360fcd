#include "app/TAboutBox.h"

#include "app/JapaneseUiFont.h"
#include "app/ProgramPictures.h"
#include "app/ToggleStretchImage.h"
#include "core/UConst.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace tavrine {
namespace {

constexpr int ClientWidth = 217;
constexpr int ClientHeight = 136;

QLabel* label(QWidget* parent, const char* text, int left, int top) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->move(left, top);
    l->adjustSize();                                   // an auto-sized label
    l->setAttribute(Qt::WA_TransparentForMouseEvents); // a click on it reaches the picture below
    return l;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QString::fromUtf8(MakerName));
    setFont(japaneseUiFont());
    setModal(true);
    setFixedSize(ClientWidth, ClientHeight);
    buildControls();
    FormCreate();
}

void TAboutBox::buildControls() {
    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setGeometry(8, 8, 201, 89);

    Image1 = new QLabel(Panel1);
    Image1->setGeometry(8, 8, 41, 41);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(applicationIcon().pixmap(32, 32));

    // Made before the captions, so that a long caption is drawn over the picture, not under it.
    ProgramIcon = new ToggleStretchImage(Panel1);
    ProgramIcon->setGeometry(136, 8, 57, 57);
    ProgramIcon->setPicture(aboutPicture());
    ProgramIcon->setStretch(true);
    connect(ProgramIcon, &ToggleStretchImage::clicked, this, &TAboutBox::ProgramIconClick);

    ProductName = label(Panel1, "プログラム名", 62, 8);
    Version = label(Panel1, "Version No.", 62, 24);
    Caption = label(Panel1, "制 作", 16, 56);
    Label2 = label(Panel1, MakerName, 64, 56);
    Copyright = label(Panel1, "E-mail", 16, 70);
    Label1 = label(Panel1, MakerEmail, 64, 70);

    // The OK kind of bitmap button: caption, check mark, default button, modal result OK.
    BitBtn1 = new QPushButton(checkMarkIcon(), QStringLiteral("OK"), this);
    BitBtn1->setGeometry(64, 104, 89, 25);
    BitBtn1->setDefault(true);
    BitBtn1->setFocus();
    connect(BitBtn1, &QPushButton::clicked, this, &TAboutBox::BitBtn1Click);
}

void TAboutBox::FormCreate() {
    Version->setText(QStringLiteral("Version %1").arg(QString::fromUtf8(VersionText)));
    Version->adjustSize();
    ProductName->setText(QString::fromUtf8(tavrine::ProductName));
    ProductName->adjustSize();
    if (DebugMode) BitBtn1->setText(QString::fromUtf8("デバッグ中"));
}

void TAboutBox::BitBtn1Click() {
    done(QDialog::Accepted); // the modal result OK, which also hides the box
}

void TAboutBox::ProgramIconClick() {
    ProgramIcon->setStretch(!ProgramIcon->stretch());
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // Enter presses the default button (QDialog does that); Escape is left without effect.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::showEvent(QShowEvent* event) {
    if (QScreen* s = screen()) {
        QRect frame = geometry();
        frame.moveCenter(s->geometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

} // namespace tavrine
