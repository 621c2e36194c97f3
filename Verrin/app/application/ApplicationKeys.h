#pragma once

// The keys that work in every browser window, whatever has the focus:
// Ctrl+1 to Ctrl+8 choose that tab of the window and Ctrl+9 the last one,
// and Ctrl+° sets the text zoom back to 100 %. An event filter of the
// application, so that no view in a page can take these keys.

#include <QObject>

namespace verrin {

class Settings;

class ApplicationKeys : public QObject {
    Q_OBJECT
public:
    // `settings` keeps the text zoom.
    explicit ApplicationKeys(Settings& settings, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Settings& m_settings;
};

}  // namespace verrin
