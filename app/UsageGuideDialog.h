#pragma once

#include <QDialog>

// The program's short usage guide, shipped inside the program so it reads the
// same without a network.
class UsageGuideDialog final : public QDialog {
    Q_OBJECT
public:
    explicit UsageGuideDialog(QWidget* parent = nullptr);
};
