#include "app/Mp3ListView.h"

void Mp3ListView::mousePressEvent(QMouseEvent* event) {
    emit mousePressed();
    QTreeWidget::mousePressEvent(event);
}
