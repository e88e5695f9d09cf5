#pragma once

#include <QList>
#include <QString>

class QWidget;

// What a screen reader says of a control: its name (what it is) and its description (what it
// does, and its keys), in Russian.
struct ControlText
{
    const char *objectName;
    QString name;
    QString description;
};

void Describe(QWidget *control, const QString &name, const QString &description);

// Describes the controls of window by their object names; a name the window lacks stops the
// program, as a control renamed without its description would otherwise go unnoticed.
void DescribeControls(QWidget *window, const QList<ControlText> &controls);
