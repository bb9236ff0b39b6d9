#pragma once

#include "app/data/databasefilewindow.h"

class QLabel;
class QMovie;

namespace valdrix {

// What the export and import windows share: on their first activation they
// play the copy animation, name the file, ask before replacing a file of
// that name, copy the database compacted, and close themselves.
class DatabaseTransferWindow : public DatabaseFileWindow {
    Q_OBJECT
public:
    explicit DatabaseTransferWindow(QWidget* parent = nullptr);

    // Runs the copy, once in the window's life.
    void Form_Activate() override;

    // The path of the copy animation beside the program.
    static QString animationPath();

    // The animation is decoration: nullptr when it could not be played.
    QMovie* animation() const { return m_movie; }
    // The path the last run copied to ("" before it was built).
    QString target() const { return m_target; }

protected:
    // Call after the .ui is set up.
    void setControls(QLabel* animation, QLabel* label);

    virtual QString sourcePath() const = 0;
    // The folder the copy goes to; "" when there is none.
    virtual QString targetFolder() const = 0;
    virtual QString labelText(const QString& fileName) const = 0;
    virtual QString failureText() const = 0;

private:
    void openAnimation();
    void closeAnimation();
    void finish();

    QLabel* m_animation = nullptr;
    QLabel* m_label = nullptr;
    QMovie* m_movie = nullptr;
    QString m_target;
    bool m_ran = false;
};

} // namespace valdrix
