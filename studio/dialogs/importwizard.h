// SPDX-License-Identifier: MIT
// The import wizard: the delimited file and its format, the tree type with its key columns, the
// columns that give the nodes' characteristics, the quantity conversion and the palette that
// names colours. Seeded from the settings; the choices go back there only after Finish.
//
//   CImportWizardDlg wizard(mainWindow);
//   wizard.load(settings());
//   if (wizard.doModal() == plat::appfw::ID_WIZFINISH) {
//       ImportChoices c = wizard.choices();
//       wizard.store(settings());
//   }
#pragma once

#include <QString>
#include <QStringList>

#include "platform/appfw/wizard.h"

namespace qm::studio {

struct StudioSettings;

// Every choice of an import. Columns are numbered from 1; 0 is none.
struct ImportChoices {
    QString file;
    int format = 0; // 0 comma, 1 tab
    bool hasHeader = false;
    int treeType = 0; // 1 relationship tree, 0 level tree
    int parentCol = 0;
    int childCol = 0;
    int levelCol[5] = {0, 0, 0, 0, 0};
    int nodeCol = 0;
    int tooltipCol = 0;
    int urlCol = 0;
    int quantityCol = 0;
    int nodeClrCol = 0;
    int textClrCol = 0;
    int linkClrCol = 0;
    int iconCol = 0;
    int thumbnailCol = 0;
    bool autoQuantity = true;
    double under = 0;
    double over = 100;
    QString palette = QStringLiteral("Web Named");

    bool anyColorColumn() const { return nodeClrCol || textClrCol || linkClrCol; }
};

class CImportWizardDlg;

// "Importing - File" (111).
class CImportFilePage : public plat::appfw::WizardPage {
public:
    static constexpr int kIdPath = 1044;
    static constexpr int kIdBrowse = 1035;
    static constexpr int kIdView = 1127;
    static constexpr int kIdComma = 1041;
    static constexpr int kIdTab = 1043;
    static constexpr int kIdHeader = 1039;

    CImportFilePage();

    QString path;
    int format = 0;
    int hasHeader = 0;

protected:
    bool onInitDialog() override;
    bool onSetActive() override;
    // Refuses an empty path (256); makes it full, then reads the file's first line for the
    // column lists (249 when there is none; the system's text when it cannot be opened).
    bool onWizardNext() override;
    void doDataExchange(plat::appfw::DataExchange& dx) override;

private:
    void browse();
    void view();
    void updateView();
    CImportWizardDlg* wizard() const;
};

// "Importing - Tree Type" (113).
class CImportLinkPage : public plat::appfw::WizardPage {
public:
    static constexpr int kIdRelationship = 1050;
    static constexpr int kIdLevels = 1070;
    static constexpr int kIdNodeId = 1052;
    static constexpr int kIdParentId = 1051;
    static constexpr int kIdLevel[5] = {1053, 1054, 1060, 1061, 1062};

    CImportLinkPage();

    int treeType = 0; // 1 relationship tree, 0 level tree
    int childCol = 0;
    int parentCol = 0;
    int levelCol[5] = {0, 0, 0, 0, 0};

protected:
    bool onInitDialog() override;
    bool onSetActive() override;
    // A relationship tree needs both key columns (325); a level tree one level (326).
    bool onWizardNext() override;
    void doDataExchange(plat::appfw::DataExchange& dx) override;

private:
    void updateControls();
};

// "Importing - Columns" (112).
class CImportColumnsPage : public plat::appfw::WizardPage {
public:
    static constexpr int kIdNodeTextLabel = 1045;
    static constexpr int kIdNodeText = 1046;
    static constexpr int kIdTooltip = 1049;
    static constexpr int kIdUrl = 1063;
    static constexpr int kIdQuantity = 1067;
    static constexpr int kIdNodeColor = 1068;
    static constexpr int kIdTextColor = 1144;
    static constexpr int kIdLinkColor = 1072;
    static constexpr int kIdIcon = 1069;
    static constexpr int kIdThumbnail = 1071;

    CImportColumnsPage();

    int nodeCol = 0;
    int tooltipCol = 0;
    int urlCol = 0;
    int quantityCol = 0;
    int nodeClrCol = 0;
    int textClrCol = 0;
    int linkClrCol = 0;
    int iconCol = 0;
    int thumbnailCol = 0;

    // The quantity page when a quantity column is chosen, else the colour page.
    int nextId() const override;

protected:
    bool onInitDialog() override;
    bool onSetActive() override;
    void doDataExchange(plat::appfw::DataExchange& dx) override;

private:
    int chosen(int id) const;
    void updateButtons();
};

// "Importing - Quantity" (171).
class CImportQuantityPage : public plat::appfw::WizardPage {
public:
    static constexpr int kIdAutomatic = 1124;
    static constexpr int kIdOwn = 1126;
    static constexpr int kIdUnder = 1142;
    static constexpr int kIdOver = 1143;

    CImportQuantityPage();

    int automatic = 1;
    double under = 0;
    double over = 100;

protected:
    bool onInitDialog() override;
    bool onSetActive() override;
    // Over must exceed under (327), whichever conversion is chosen.
    bool onWizardNext() override;
    bool onWizardFinish() override;
    void doDataExchange(plat::appfw::DataExchange& dx) override;

private:
    bool leave();
    void updateControls();
};

// "Importing - Color" (203).
class CImportColorPage : public plat::appfw::WizardPage {
public:
    static constexpr int kIdPalette = 1220;

    CImportColorPage();

    QString palette;

protected:
    bool onInitDialog() override;
    bool onSetActive() override;
    void doDataExchange(plat::appfw::DataExchange& dx) override;
};

// The wizard (caption 209) with its five pages.
class CImportWizardDlg : public plat::appfw::WizardSheet {
public:
    explicit CImportWizardDlg(QWidget* parent = nullptr);

    CImportFilePage& filePage() { return *m_file; }
    CImportLinkPage& linkPage() { return *m_link; }
    CImportColumnsPage& columnsPage() { return *m_columns; }
    CImportQuantityPage& quantityPage() { return *m_quantity; }
    CImportColorPage& colorPage() { return *m_color; }

    // The entries of every column list: " ", then "Column %d: %s" for each field of the first
    // line (read when the file page is left).
    const QStringList& columnNames() const { return m_columnNames; }
    void setColumnNames(QStringList names) { m_columnNames = std::move(names); }

    void load(const ImportChoices& from);
    void load(const StudioSettings& from);
    ImportChoices choices() const;
    // The choices into the settings, the bounds cut to whole numbers.
    void store(StudioSettings& into) const;

private:
    CImportFilePage* m_file;
    CImportLinkPage* m_link;
    CImportColumnsPage* m_columns;
    CImportQuantityPage* m_quantity;
    CImportColorPage* m_color;
    QStringList m_columnNames;
};

} // namespace qm::studio
