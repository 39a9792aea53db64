#pragma once
// Counts the paint events of every widget of one window (the window and all
// its children), for the tests that a window is not painted while nothing it
// shows changes.
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <map>

namespace tarvik::test {

class PaintCounter : public QObject {
  public:
    explicit PaintCounter(const QWidget* window) : window_(window) {
        QApplication::instance()->installEventFilter(this);
    }
    ~PaintCounter() override { QApplication::instance()->removeEventFilter(this); }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    int paints = 0; // of the whole window
    int PaintsOf(const QWidget* widget) const {
        const auto found = byWidget_.find(widget);
        return found == byWidget_.end() ? 0 : found->second;
    }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == window_) {
            ++paints;
            ++byWidget_[static_cast<QWidget*>(object)];
        }
        return false;
    }

  private:
    const QWidget* window_;
    std::map<const QWidget*, int> byWidget_;
};

} // namespace tarvik::test
