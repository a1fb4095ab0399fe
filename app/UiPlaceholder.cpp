// Keeps the window library non-empty until its units arrive.
