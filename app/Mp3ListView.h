#pragma once

#include <QTreeWidget>

// The list of gathered MP3 files. Reports every mouse press inside it, on a row
// or on the empty area, so a click anywhere in the list stops a preview.
class Mp3ListView : public QTreeWidget {
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;

signals:
    void mousePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
