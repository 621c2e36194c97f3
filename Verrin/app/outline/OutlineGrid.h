#pragma once

// What a tab shows in place of the page view for an OPML outline page: the
// page title over a centred column, then the outline's items as blocks: a
// run of items without children as a grid of link cards (OutlineCards), an
// item with children as a section with its title (a link when the item has
// an address), its description and its children's blocks one level deeper.
// Links open through the page view's host, which refuses what a page may
// not open, as a click on the page does; hovering a card shows its address.
//
// Each section can be scrolled to by the slug of its title, as the page's
// headings can: a scroll anchor given after the grid shows a page brings
// the section to the top, and is reported handled whether it matched or not.
// Anchors are matched as the page's headings are: percent-decoded, without
// regard to case.

#include "Verrin/loading/outlines/OPML.h"
#include "Verrin/rendering/Theme.h"
#include "base/URL.h"

#include <QHash>
#include <QScrollArea>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace verrin {

class OutlineCards;
class PageViewHost;

class OutlineGrid : public QScrollArea {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<QString> title;
        std::vector<OPML::Outline> items;
        URL baseURL;
        int documentID = 0;
        std::optional<QString> scrollAnchor;
        Theme theme = Theme::standard();
        double zoom = 1;
    };

    // The column's room beside it (unscaled), above and below it, between
    // its blocks, and within a section, in page pixels at zoom 1.
    static constexpr int sidePadding = 20;
    static constexpr double verticalPadding = 32;
    static constexpr double blockSpacing = 28;
    static constexpr double sectionSpacing = 12;
    static constexpr double pageTitleSize = 32;
    static constexpr double descriptionSize = 16;

    explicit OutlineGrid(QWidget* parent = nullptr);

    // Who is told of links opened and hovered and of the first screen shown; not owned.
    void setHost(PageViewHost* host) { m_host = host; }
    // Brings the grid in line with `inputs`, in the system's appearance
    // unless the theme forces one.
    void setInputs(const Inputs& inputs);

    QLabel* titleLabel() const { return m_title; }
    // Every run of cards, in the order they stand.
    QList<OutlineCards*> cardRuns() const;
    // The section an anchor names, matched as the page view matches its
    // headings (percent-decoded, without case), and the label of its title.
    QWidget* section(const QString& anchor) const;
    QLabel* sectionTitle(const QString& slug) const;
    // The width of the column at the present width of the grid.
    int columnWidth() const;

Q_SIGNALS:
    void scrollAnchorHandled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class SectionTitle;

    void build();
    void addBlocks(QVBoxLayout& layout, const std::vector<OPML::Outline>& items, int depth);
    QWidget* makeSection(const OPML::Outline& item, int depth);
    void placeColumn();
    void reportFirstScreen();
    void scrollToSection(const QString& anchor);
    double z(double length) const { return length * m_inputs.zoom; }

    PageViewHost* m_host = nullptr;
    Inputs m_inputs;
    bool m_hasInputs = false;
    std::optional<int> m_reportedDocument;
    QWidget* m_column = nullptr;
    QLabel* m_title = nullptr;
    // The sections by the slugs of their titles, the first one of a slug.
    QHash<QString, int> m_sectionAnchors;
    std::vector<QWidget*> m_sections;
};

}  // namespace verrin
