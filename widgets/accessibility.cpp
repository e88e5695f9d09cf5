/*
 * Gives controls the texts a screen reader speaks, finding each by object name at any depth below
 * the window.
 */
#include "widgets/accessibility.h"

#include <QWidget>

void Describe(QWidget *control, const QString &name, const QString &description)
{
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
}

void DescribeControls(QWidget *window, const QList<ControlText> &controls)
{
    for (const ControlText &control : controls) {
        auto *widget = window->findChild<QWidget *>(QString::fromLatin1(control.objectName));
        // qFatal does not return, so the widget is not null below.
        if (!widget)
            qFatal("%s has no control %s to describe", qPrintable(window->objectName()), control.objectName);
        Describe(widget, control.name, control.description);
    }
}
