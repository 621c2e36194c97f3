#pragma once

// The pieces settings panes are made of: sections with an optional header,
// rows of controls and an explanation in the footer in the secondary text
// style; the orange warning under a refused entry; the row that names a
// file's location with a button that shows it in the file manager.

#include <QGroupBox>
#include <QLabel>
#include <QString>

#include <functional>

class QCheckBox;
class QFormLayout;

namespace verrin {

class Settings;

class FormSection : public QGroupBox {
    Q_OBJECT
public:
    explicit FormSection(const QString& header = {}, QWidget* parent = nullptr);

    QFormLayout* rows() const { return m_rows; }
    // Sets the explanation under the rows; an empty text hides it.
    void setFooter(const QString& text);
    QLabel* footer() const { return m_footer; }

private:
    QFormLayout* m_rows;
    QLabel* m_footer;
};

// A label in the secondary text style that wraps.
QLabel* secondaryLabel(const QString& text);

// An orange text with the warning sign before it, for a refused entry or a
// problem; hidden until shown.
class WarningLabel : public QWidget {
    Q_OBJECT
public:
    explicit WarningLabel(const QString& text = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text->text(); }

private:
    QLabel* m_text;
};

// A check box for the flag `key` (read as boolSetting reads it), written
// the moment it changes.
QCheckBox* flagCheckBox(const QString& title, const QString& key, Settings& settings);

// "Location" with the path and a button "Show in File Manager" that calls
// `show` with it.
QWidget* fileLocationRow(const QString& path, std::function<void(const QString&)> show);

}  // namespace verrin
