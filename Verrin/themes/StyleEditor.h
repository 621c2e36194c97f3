#pragma once

// The style editor's view: a form of one element's settings in the shown
// page's theme, each row a control that writes its setting the moment it
// changes. The form is built again from the model whenever the library's
// themes change, so every control shows the value the page is drawn with.
// StylePopover shows it beside the page.
//
// The controls' object names are "row:" and the row's label ("row:Bar"),
// and the colour wells' "light:" or "dark:" and the label.

#include "Verrin/themes/StyleEditorModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QFormLayout;
class QLabel;
class QVBoxLayout;

namespace verrin {

class StyleEditor : public QWidget {
    Q_OBJECT
public:
    // Asks the user for a colour, starting from `initial`; none when the
    // user cancelled. By default the desktop's colour dialog, with opacity.
    using ColorPicker = std::function<std::optional<QColor>(const QColor& initial, QWidget* parent)>;

    StyleEditor(ThemeSheet::Element element, const QString& themeID, ThemeLibrary& library, QWidget* parent = nullptr);

    StyleEditorModel& model() { return m_model; }
    void setColorPicker(ColorPicker picker) { m_pickColor = std::move(picker); }

    QWidget* form() const { return m_form; }

private:
    // Builds the form from the model, replacing the one shown; queued, as a
    // write rebuilds the form from inside the signal of one of its controls.
    void scheduleRebuild();
    void rebuild();
    QWidget* makeControl(const StyleRow& row);
    QWidget* makeStepper(const StyleRow& row);
    QWidget* makeColors(const StyleRow& row);

    StyleEditorModel m_model;
    ColorPicker m_pickColor;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_form;
    bool m_rebuildQueued = false;
};

}  // namespace verrin
