#pragma once

#include <QColor>
#include <QWidget>

namespace tqm {

// A filled circle or ellipse with a one-pixel border, as the status indicators are drawn.
class OvalWidget : public QWidget {
    Q_OBJECT
  public:
    explicit OvalWidget(QWidget* parent = nullptr);
    void setColours(const QColor& fill, const QColor& border);
    QColor fillColour() const { return fill_; }
    QColor borderColour() const { return border_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor fill_ = Qt::black;
    QColor border_ = Qt::white;
};

}  // namespace tqm
