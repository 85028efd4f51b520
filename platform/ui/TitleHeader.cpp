/*
 * Paints a fixed-height band with a horizontal gradient and lays out an optional image, a bold
 * caption and any added widgets in one row. The row holds image, caption, then a stretch, so
 * widgets from addWidget land after the stretch, at the right end.
 */
#include "platform/ui/TitleHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace tavro::ui {

TitleHeader::TitleHeader(QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), image_(new QLabel(this)), caption_(new QLabel(this))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout_->setContentsMargins(6, 2, 6, 2);
    layout_->setSpacing(6);
    image_->setFixedSize(24, 24);
    // Stays hidden until setImage receives a non-null icon.
    image_->hide();
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(16);
    caption_->setFont(font);
    // The text in the system's window colour, light on the dark green.
    QPalette p = caption_->palette();
    // Takes the Base colour of the header's own palette.
    p.setColor(QPalette::WindowText, palette().color(QPalette::Base));
    caption_->setPalette(p);
    layout_->addWidget(image_);
    layout_->addWidget(caption_);
    layout_->addStretch(1);
}

void TitleHeader::setCaption(const QString& caption) { caption_->setText(caption); }
QString TitleHeader::caption() const { return caption_->text(); }

void TitleHeader::setImage(const QIcon& icon)
{
    image_->setPixmap(icon.pixmap(24, 24));
    // A null icon hides the label, so the caption moves to the left edge.
    image_->setVisible(!icon.isNull());
}

void TitleHeader::addWidget(QWidget* widget) { layout_->addWidget(widget); }

void TitleHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Rebuilt on every paint across the current width, so the gradient follows resizing: lighter
    // at the left, darker at the right.
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, QColor(180, 191, 148));
    g.setColorAt(1, QColor(101, 118, 66));
    painter.fillRect(rect(), g);
}

}  // namespace tavro::ui
