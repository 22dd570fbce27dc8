# Install rules (program folder, desktop entry, icon).
