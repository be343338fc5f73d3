import QtQuick 2.12

// The animated splash screen: two gradient halves, the maker's logo and the
// program icon sliding in, and a line of small text.
Rectangle {
    id: splash
    width: 640
    height: 480
    color: "#0e1322"

    Rectangle {
        id: upperHalf
        width: parent.width
        height: parent.height / 2
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#1b243a" }
            GradientStop { position: 1.0; color: "#151c2e" }
        }
    }

    Rectangle {
        id: lowerHalf
        y: parent.height / 2
        width: parent.width
        height: parent.height / 2
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#151c2e" }
            GradientStop { position: 1.0; color: "#0e1322" }
        }
    }

    Image {
        id: logo
        source: "images/company-logo.png"
        anchors.verticalCenter: upperHalf.verticalCenter
        x: -width
        NumberAnimation on x {
            to: (splash.width - logo.width) / 2
            duration: 900
            easing.type: Easing.OutCubic
        }
    }

    Image {
        id: icon
        source: "images/tarvanel-icon.png"
        anchors.verticalCenter: lowerHalf.verticalCenter
        x: splash.width
        NumberAnimation on x {
            to: (splash.width - icon.width) / 2
            duration: 900
            easing.type: Easing.OutCubic
        }
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        text: "Tarvanel 4 Vantor"
        color: "#8090a8"
        font.pixelSize: 11
        opacity: 0.0
        NumberAnimation on opacity { from: 0.0; to: 1.0; duration: 1200 }
    }
}
