#pragma once

// A labelled row that tells where a file lives: "Location", and a button that
// shows the file, selected, in the desktop's file manager. For a settings
// form (QFormLayout::addRow(row.label(), &row)).

#include "base/URL.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace verrin {

class FileLocation : public QWidget {
    Q_OBJECT
public:
    // How a file is shown in the file manager; by default showInFileManager.
    using Show = std::function<void(const QString& path)>;

    explicit FileLocation(const URL& url, QWidget* parent = nullptr, Show show = {});

    const URL& url() const { return m_url; }
    void setURL(const URL& url);

    // "Location", for the row's label.
    static QString label();
    QPushButton* button() const { return m_button; }

private:
    URL m_url;
    Show m_show;
    QPushButton* m_button;
};

}  // namespace verrin
