#pragma once
// The "Server" page: the log of remote commands (the latest lines only) under a status
// line that counts the refreshes asked for. It only shows what remote control tells it.

#include <QWidget>

class QLabel;
class QListWidget;

namespace korvane {

class ServerPage : public QWidget {
    Q_OBJECT
public:
    // As many lines as the command log keeps.
    static constexpr int kMaxLines = 100;
    static constexpr int kPanelHeight = 25;

    explicit ServerPage(QWidget* parent = nullptr);

    // Adds a line at the bottom; beyond kMaxLines the oldest goes.
    void AddLine(const QString& line);
    void Clear();
    void SetPanelText(const QString& text);

    QListWidget* CommandListBox() const { return m_commandListBox; }
    QLabel* ServerPanel() const { return m_serverPanel; }
    QStringList Lines() const;

private:
    QLabel* m_serverPanel = nullptr;
    QListWidget* m_commandListBox = nullptr;
};

}  // namespace korvane
