#pragma once

// The Printing pane: what goes into the margins of printed pages and PDFs.

#include <QWidget>

namespace verrin {

class Settings;

class PrintingSettings : public QWidget {
    Q_OBJECT
public:
    explicit PrintingSettings(Settings& settings, QWidget* parent = nullptr);
};

}  // namespace verrin
