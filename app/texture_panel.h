// The Textures tab: the donor's textures with the images that replace them
// (TextureTableModel), a line that counts them, the folder's images that
// replace none with why, and Export Textures….
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;
class TextureTableModel;

class TexturePanel : public QWidget {
    Q_OBJECT

public:
    // Shows `model`, following its every change.
    TexturePanel(TextureTableModel& model, QWidget* parent = nullptr);

    QTableView& view() const { return *m_view; }
    QPushButton& exportButton() const { return *m_export; }

private:
    void showCounts();

    TextureTableModel& m_model;
    QTableView* m_view;
    QLabel* m_counts;
    QLabel* m_unpaired;
    QPushButton* m_export;
};
