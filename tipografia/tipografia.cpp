// Typesetting: font faces, measuring, lines and wrapped blocks.
