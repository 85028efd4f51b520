#pragma once
// The title header across the top of the catalogue windows: a band 35 pixels
// high on a green gradient, with the window's image and its caption in bold
// Arial, and room at the right for the window's own buttons and lookup boxes.

#include <QIcon>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace tavro::ui {

class TitleHeader : public QWidget {
public:
    explicit TitleHeader(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const;
    void setImage(const QIcon& icon);
    // Adds a widget at the right end, after the ones added before.
    void addWidget(QWidget* widget);

    static constexpr int kHeight = 35;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* layout_;
    QLabel* image_;
    QLabel* caption_;
};

}  // namespace tavro::ui
