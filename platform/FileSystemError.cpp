/*
 * Joins number and description into the what() text, as in "19 : No such device".
 */
#include "FileSystemError.h"

FileSystemError::FileSystemError(int number, const QString& description)
    : CallRefused((QString::number(number) + QStringLiteral(" : ") + description).toStdString()),
      number_(number),
      description_(description)
{ }
