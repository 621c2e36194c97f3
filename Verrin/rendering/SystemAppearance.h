#pragma once

// The desktop's colour scheme, observed: dark when the application palette's
// window colour is darker than its text. One shared instance, on the GUI
// thread.

#include "Verrin/rendering/Theme.h"

#include <QObject>
#include <QPalette>

namespace verrin {

class SystemAppearance : public QObject {
    Q_OBJECT
    Q_PROPERTY(ColorScheme colorScheme READ colorScheme NOTIFY colorSchemeChanged)

public:
    static SystemAppearance& shared();

    ColorScheme colorScheme() const { return m_colorScheme; }
    // The scheme of the application's current palette.
    static ColorScheme current();
    // Dark when the palette's window colour is darker than its text.
    static ColorScheme schemeOf(const QPalette& palette);

Q_SIGNALS:
    void colorSchemeChanged(ColorScheme scheme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SystemAppearance();
    void setColorScheme(ColorScheme scheme);

    ColorScheme m_colorScheme = ColorScheme::light;
};

}  // namespace verrin
