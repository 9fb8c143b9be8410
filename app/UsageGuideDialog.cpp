// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/UsageGuideDialog.h"

#include "session/Texts.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

// Builds a window that shows the HTML guide from the program's Qt resources above a Close button.
UsageGuideDialog::UsageGuideDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Texts::kUsageGuideTitle);
    resize(420, 340);

    auto* text = new QTextBrowser(this);
    text->setObjectName(QStringLiteral("usageGuideText"));
    QFile guide(QStringLiteral(":/assets/guide.html"));
    // If the resource can't be opened, the dialog still appears, with an empty text area.
    if (guide.open(QIODevice::ReadOnly))
        text->setHtml(QString::fromUtf8(guide.readAll()));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so pressing it emits rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
}
