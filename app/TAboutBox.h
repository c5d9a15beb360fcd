// The about box: product name, version and maker.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace tavrine {

class ToggleStretchImage;

// The maker, as the about box names it.
inline constexpr const char* MakerName = "Tavrine developers";
inline constexpr const char* MakerEmail = "tavrine@example.org";

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // The controls, by their designer names.
    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Caption = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Label1 = nullptr;
    ToggleStretchImage* ProgramIcon = nullptr;
    QPushButton* BitBtn1 = nullptr;

    // The box's creation, run by the constructor once the controls hold their design texts.
    void FormCreate();
    void BitBtn1Click();
    void ProgramIconClick();

protected:
    void keyPressEvent(QKeyEvent* event) override; // Escape does not close the box
    void showEvent(QShowEvent* event) override;    // centred on the screen at every showing

private:
    void buildControls();
};

} // namespace tavrine
