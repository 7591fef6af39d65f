/* Padwright skin: a Qt style sheet, applied to the main window when this file is present. */

QWidget#MainWindow {
    background: #eef1f5;
    color: #1f2933;
}

QGroupBox {
    background: #f8f9fb;
    border: 1px solid #c3cad4;
    border-radius: 6px;
    margin-top: 7px;
}

QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 10px;
    padding: 0 4px;
    color: #24467a;
}

QGroupBox#outputFolderGroup {
    background: transparent;
    border: 1px solid #d5dae1;
    margin-top: 0;
}

QGroupBox:disabled {
    border-color: #dde1e6;
}

QRadioButton {
    background: transparent;
    spacing: 6px;
}

QRadioButton:disabled {
    color: #98a1ad;
}

QRadioButton::indicator {
    width: 12px;
    height: 12px;
    border: 1px solid #7d8898;
    border-radius: 7px;
    background: #ffffff;
}

QRadioButton::indicator:hover {
    border-color: #4a76b8;
}

QRadioButton::indicator:checked {
    border-color: #3d6fba;
    background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                stop: 0 #3d6fba, stop: 0.5 #3d6fba, stop: 0.6 #ffffff, stop: 1 #ffffff);
}

QRadioButton::indicator:disabled {
    border-color: #c3cad4;
    background: #eef0f3;
}

QPushButton {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffffff, stop: 1 #e4e8ef);
    border: 1px solid #9aa5b5;
    border-radius: 5px;
    color: #1f2933;
    padding: 0 6px;
}

QPushButton:hover {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #f4f8ff, stop: 1 #d9e5f7);
    border-color: #4a76b8;
}

QPushButton:pressed {
    background: #c9d9f1;
}

QPushButton:focus {
    border-color: #4a76b8;
}

QPushButton:disabled {
    background: #eceef2;
    border-color: #cdd2da;
    color: #a0a8b3;
}

QLineEdit {
    background: #ffffff;
    border: 1px solid #9aa5b5;
    border-radius: 4px;
    padding: 0 4px;
    selection-background-color: #3d6fba;
}

QLineEdit:focus {
    border-color: #4a76b8;
}

QLineEdit:disabled {
    background: #eef0f3;
    color: #98a1ad;
}

QTreeWidget {
    background: #ffffff;
    border: 1px solid #9aa5b5;
    border-radius: 4px;
    selection-background-color: #3d6fba;
}

QHeaderView::section {
    background: #e4e8ef;
    border: none;
    border-right: 1px solid #c3cad4;
    border-bottom: 1px solid #c3cad4;
    padding: 3px 6px;
    color: #24467a;
}

QProgressBar {
    background: #ffffff;
    border: 1px solid #9aa5b5;
    border-radius: 5px;
    text-align: center;
    color: #1f2933;
}

QProgressBar::chunk {
    background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #7aa5e3, stop: 1 #4d80c9);
    border-radius: 4px;
}

QToolTip {
    background: #fffbe6;
    border: 1px solid #c9b86a;
    color: #1f2933;
    padding: 3px;
}
